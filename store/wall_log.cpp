#include "store/wall_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/kill_point.h"
#include "platform/numeric.h"

namespace quilltag {
std::string StripCodes(std::string_view text) {
  std::string copy(text);
  copy += ' ';
  // A backquote marks itself and the character after it, whatever that is; the marks are then
  // removed together with any asterisk the text already held.
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`') {
      copy[i] = '*';
      copy[i + 1] = '*';
    }
  }
  std::string result;
  result.reserve(copy.size());
  for (char c : copy) {
    if (c != '*') result += c;
  }
  return result;
}

std::string LoggedCallerName(std::string_view userName) {
  return TrimTrailingBlanks(PadRight(userName, 25));
}

std::string PostingLogLines(Clock& clock, int wallNumber, std::string_view who,
                            std::string_view signature, std::string_view text) {
  const std::string crlf = "\r\n";
  std::string lines = clock.DateText() + " - " + clock.TimeText() + " - Conversation" +
                      NumberText(wallNumber) + " - " + TrimTrailingBlanks(who) + crlf;
  lines +=
      StripCodes(TrimTrailingBlanks(PadRight(signature, 13))) + " - " + StripCodes(text) + crlf;
  lines += " " + crlf;
  return lines;
}

void AppendPostingLog(const std::string& path, Clock& clock, int wallNumber, std::string_view who,
                      std::string_view signature, std::string_view text,
                      const LockWaitHook& whileWaiting) {
  AppendLogLines(path, PostingLogLines(clock, wallNumber, who, signature, text), whileWaiting);
}

void AppendLogLines(const std::string& path, std::string_view lines,
                    const LockWaitHook& whileWaiting) {
  // A full disk or a file-size limit can cut the append short; the part written is then taken
  // back, so the log never holds half a posting. Nodes append under the lock, so the cut is
  // always the log's tail.
  FileHandle log = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT);
  WaitForLock(log.Get(), LOCK_EX, path, whileWaiting);
  struct stat before {};
  if (::fstat(log.Get(), &before) != 0) ThrowFileFailure("stat", path);
  try {
    WriteAll(log.Get(), lines, path);
    KillPoint("appended", path);
  } catch (const DoorFailure&) {
    // The write's failure is the one reported, whether or not the cut part could be removed.
    int saved_errno = errno;
    [[maybe_unused]] int cut = ::ftruncate(log.Get(), before.st_size);
    errno = saved_errno;
    throw;
  }
  if (::close(log.Release()) != 0) ThrowFileFailure("close", path);
}

std::string LogNoteName(int wallNumber) {
  return "QTLOG." + TrimmedNumberText(wallNumber);
}

void WriteLogNote(const std::string& notePath, uint64_t wallBefore, uint64_t wallAfter,
                  std::string_view lines) {
  char head[64];
  std::snprintf(head, sizeof head, "log %016llx %016llx\n",
                static_cast<unsigned long long>(wallBefore),
                static_cast<unsigned long long>(wallAfter));
  // Always ahead of the wall's replace, whose flush of the folder takes this rename along.
  ReplaceFileAhead(notePath, notePath + ".tmp", std::string(head) + std::string(lines));
}

namespace {

// Whether the log at path ends with the lines (they went in before the kill).
bool LogEndsWith(const std::string& path, std::string_view lines) {
  std::string problem;
  FileHandle log = TryOpenRegularFile(path, O_RDONLY, 0, problem);
  if (!log.IsOpen()) return false;
  struct stat info {};
  if (::fstat(log.Get(), &info) != 0 || static_cast<size_t>(info.st_size) < lines.size()) {
    return false;
  }
  if (::lseek(log.Get(), info.st_size - static_cast<off_t>(lines.size()), SEEK_SET) < 0) {
    return false;
  }
  return ReadToEnd(log.Get(), lines.size(), path) == lines;
}

}  // namespace

bool FinishLogNote(const std::string& notePath, const std::string& logPath, uint64_t wallNow,
                   std::optional<uint64_t> redoAfter, const LockWaitHook& whileWaiting) {
  std::string note;
  if (!ReadWholeFile(notePath, note)) return false;
  unsigned long long before = 0;
  unsigned long long after = 0;
  size_t end = note.find('\n');
  bool readable = end != std::string::npos &&
                  std::sscanf(note.c_str(), "log %16llx %16llx", &before, &after) == 2;
  std::string_view lines = readable ? std::string_view(note).substr(end + 1) : std::string_view();
  bool replaced = wallNow != before || before == after || redoAfter == after;
  if (readable && replaced && !lines.empty() && !LogEndsWith(logPath, lines)) {
    AppendLogLines(logPath, lines, whileWaiting);
  }
  if (::unlink(notePath.c_str()) != 0 && errno != ENOENT) ThrowFileFailure("remove", notePath);
  KillPoint("removed", notePath);
  return true;
}

}  // namespace quilltag
