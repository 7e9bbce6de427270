#include <fcntl.h>
#include <unistd.h>

#include "session/numeric.h"
#include "term/output.h"
#include "wall/file_io.h"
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
  const std::string crlf = "\r\n";
  std::string lines = s.clock.DateText() + " - " + s.clock.TimeText() + " - Conversation" +
                      NumberText(s.WallNumber) + " - " +
                      TrimTrailingBlanks(PadRight(s.UserName, 25)) + crlf;
  lines +=
      StripCodes(TrimTrailingBlanks(PadRight(signature, 13))) + " - " + StripCodes(text) + crlf;
  lines += " " + crlf;
  // One append of all three lines, so the records of two nodes never interleave.
  FileHandle log(::open(kLogFile, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (!log.IsOpen()) ThrowFileFailure("open", kLogFile);
  WriteAll(log.Get(), lines, kLogFile);
  if (::close(log.Release()) != 0) ThrowFileFailure("close", kLogFile);
}

}  // namespace quilltag
