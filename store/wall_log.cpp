#include "store/wall_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file_io.h"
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

void AppendPostingLog(const std::string& path, Clock& clock, int wallNumber, std::string_view who,
                      std::string_view signature, std::string_view text,
                      const LockWaitHook& whileWaiting) {
  const std::string crlf = "\r\n";
  std::string lines = clock.DateText() + " - " + clock.TimeText() + " - Conversation" +
                      NumberText(wallNumber) + " - " + TrimTrailingBlanks(who) + crlf;
  lines +=
      StripCodes(TrimTrailingBlanks(PadRight(signature, 13))) + " - " + StripCodes(text) + crlf;
  lines += " " + crlf;
  // One append of all three lines, so the records of two nodes never interleave. A full disk or
  // a file-size limit can cut the append short; the part written is then taken back, so the log
  // never holds half a posting. Nodes append under the lock, so the cut is always the log's tail.
  FileHandle log = OpenRegularFile(path, O_WRONLY | O_APPEND | O_CREAT);
  WaitForLock(log.Get(), LOCK_EX, path, whileWaiting);
  struct stat before {};
  if (::fstat(log.Get(), &before) != 0) ThrowFileFailure("stat", path);
  try {
    WriteAll(log.Get(), lines, path);
  } catch (const DoorFailure&) {
    // The write's failure is the one reported, whether or not the cut part could be removed.
    int saved_errno = errno;
    [[maybe_unused]] int cut = ::ftruncate(log.Get(), before.st_size);
    errno = saved_errno;
    throw;
  }
  if (::close(log.Release()) != 0) ThrowFileFailure("close", path);
}

}  // namespace quilltag
