#include "session/command_line.h"

#include "session/numeric.h"

namespace quilltag {
namespace {

// The first occurrence of the option decides; the given number of characters after it are read.
int16_t NumericOption(std::string_view tail, std::string_view option, size_t width) {
  size_t at = tail.find(option);
  if (at == std::string_view::npos) return 0;
  return ToInt16(NumericValue(tail.substr(at + option.size(), width)));
}

int16_t FlagOption(std::string_view tail, std::string_view option) {
  return tail.find(option) == std::string_view::npos ? 0 : 1;
}

}  // namespace

std::string CommandTailFrom(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  size_t first = tail.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : UpperCase(tail.substr(first));
}

void ParseCommandLine(Session& s) {
  std::string tail = UpperCase(s.CommandTail);
  s.NodeNumber = NumericOption(tail, "/N", 2);
  s.ThemeNumber = NumericOption(tail, "/G", 3);
  s.ThemeRange = NumericOption(tail, "/P", 3);
  s.WallNumber = NumericOption(tail, "/W", 3);
  s.AskAdd = FlagOption(tail, "/A");
  s.UseRealName = FlagOption(tail, "/R");
  s.NoLog = FlagOption(tail, "/S");
  s.Utf8Caller = FlagOption(tail, "/U");
  s.LiveWall = FlagOption(tail, "/L");
  s.FloodMinutes = NumericOption(tail, "/F", 3);
  s.WallFileName =
      tail.find("/W") == std::string::npos ? "Wall.0" : "Wall." + TrimmedNumberText(s.WallNumber);
}

}  // namespace quilltag
