#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "session/numeric.h"
#include "term/output.h"
#include "wall/lock_wait.h"
#include "wall/posting.h"

namespace quilltag {
namespace {

constexpr const char* kLogFile = "QUILLTAG.LOG";

}  // namespace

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

void WriteLog(Session& s, std::string_view signature, std::string_view text) {
  // The caller's name takes the classic log's 25 columns.
  WriteLogAs(s, TrimTrailingBlanks(PadRight(s.caller.UserName, 25)), signature, text);
}

void WriteLogAs(Session& s, std::string_view who, std::string_view signature,
                std::string_view text) {
  const std::string crlf = "\r\n";
  std::string lines = s.clock.DateText() + " - " + s.clock.TimeText() + " - Conversation" +
                      NumberText(s.options.WallNumber) + " - " + TrimTrailingBlanks(who) + crlf;
  lines +=
      StripCodes(TrimTrailingBlanks(PadRight(signature, 13))) + " - " + StripCodes(text) + crlf;
  lines += " " + crlf;
  // One append of all three lines, so the records of two nodes never interleave. A full disk or
  // a file-size limit can cut the append short; the part written is then taken back, so the log
  // never holds half a posting. Nodes append under the lock, so the cut is always the log's tail.
  FileHandle log = OpenRegularFile(kLogFile, O_WRONLY | O_APPEND | O_CREAT);
  WaitForLock(s, log.Get(), LOCK_EX, kLogFile);
  struct stat before {};
  if (::fstat(log.Get(), &before) != 0) ThrowFileFailure("stat", kLogFile);
  try {
    WriteAll(log.Get(), lines, kLogFile);
  } catch (const DoorFailure&) {
    // The write's failure is the one reported, whether or not the cut part could be removed.
    int saved_errno = errno;
    [[maybe_unused]] int cut = ::ftruncate(log.Get(), before.st_size);
    errno = saved_errno;
    throw;
  }
  if (::close(log.Release()) != 0) ThrowFileFailure("close", kLogFile);
}

}  // namespace quilltag
