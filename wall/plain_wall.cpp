#include "wall/plain_wall.h"

#include "platform/numeric.h"
#include "session/timer.h"
#include "store/echo/pipe_codes.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/status_line.h"
#include "wall/door_wall.h"
#include "wall/posting.h"

namespace quilltag {
namespace {

constexpr char kPrompt[] = "A: add a line. R: read again. Any other key: leave. Your key: ";

// A part of an entry as the wall would show it, without its colours: zero bytes (an unwritten
// entry) gone, other control bytes as blanks, as the drawn wall has them.
std::string PlainPart(const std::string& part) {
  std::string drawable;
  for (char c : part) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte == 0) continue;
    drawable += (byte < 32 || byte == 127) ? ' ' : c;
  }
  std::string plain = WithoutColorCodes(drawable);
  size_t first = plain.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return plain.substr(first, plain.find_last_not_of(' ') - first + 1);
}

void ShowPlainWall(CallerOutput& out, const WallEntriesPart& wall) {
  std::string text = out.CrLf + "The wall, oldest line first:" + out.CrLf;
  bool any = false;
  for (int k = 0; k < 10; ++k) {
    std::string line = PlainWallLine(k + 1, wall.WallSig[k], wall.WallText[k]);
    if (line.empty()) continue;
    text += line + out.CrLf;
    any = true;
  }
  if (!any) text += "Nobody has written on the wall yet." + out.CrLf;
  PrintColor(out, text);
}

}  // namespace

std::string PlainWallLine(int place, const std::string& sig, const std::string& text) {
  std::string plainSig = PlainPart(sig);
  std::string plainText = PlainPart(text);
  if (plainSig.empty() && plainText.empty()) return {};
  return TrimmedNumberText(place) + ". " + plainSig + ": " + plainText;
}

void PlainWallLoop(Session& s, WallStore& store) {
  s.output.PlainText = true;
  bool read = true;
  for (;;) {
    PollEvents(s);
    if (read) {
      // Nothing is sent for the clear; the sysop's screen gets its status line.
      ClearAndStatus(s.output, s.caller, s.ProgramVersion);
      // Read again from the file: other nodes' postings and the sysop's changes show too.
      LoadWall(s.wall, store);
      TakeNetworkPostings(s.wall, store);
      ShowPlainWall(s.output, s.wall);
    }
    std::string key;
    if (s.options.AskAdd > 0) {
      // /A: the question comes once, before the first prompt, as on the drawn wall.
      PrintColor(s.output, "Do you want to add your own line? (Y/n): ");
      std::string answer = AskYesNo(s.input);
      s.options.AskAdd = 0;
      if (answer != "Y") EndSession(s.output, s.caller, s.ProgramVersion);
      key = "A";
    } else {
      PrintColor(s.output, kPrompt);
      key = UpperCase(GetKey(s.input));
      PrintColor(s.output, s.output.CrLf);
    }
    PollEvents(s);
    if (key == "A") {
      read = PostLine(s, store);
      if (read) PrintColor(s.output, "Your line is on the wall." + s.output.CrLf);
    } else if (key == "R") {
      read = true;
    } else {
      EndSession(s.output, s.caller, s.ProgramVersion);
    }
  }
}

}  // namespace quilltag
