#include "session/command_line.h"

#include "platform/numeric.h"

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
  std::string tail = UpperCase(s.options.CommandTail);
  s.options.NodeNumber = NumericOption(tail, "/N", 2);
  s.options.ThemeNumber = NumericOption(tail, "/G", 3);
  s.options.ThemeRange = NumericOption(tail, "/P", 3);
  s.options.WallNumber = NumericOption(tail, "/W", 3);
  s.options.AskAdd = FlagOption(tail, "/A");
  s.options.UseRealName = FlagOption(tail, "/R");
  s.options.NoLog = FlagOption(tail, "/S");
  s.options.Utf8Caller = FlagOption(tail, "/U");
  s.options.LiveWall = FlagOption(tail, "/L");
  s.options.FloodMinutes = NumericOption(tail, "/F", 3);
  s.options.HistoryKeys = FlagOption(tail, "/H");
  s.options.WallFileName = tail.find("/W") == std::string::npos
                               ? "Wall.0"
                               : "Wall." + TrimmedNumberText(s.options.WallNumber);
}

}  // namespace quilltag
