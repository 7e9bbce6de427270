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

void ParseCommandLine(SessionOptions& options) {
  std::string tail = UpperCase(options.CommandTail);
  options.NodeNumber = NumericOption(tail, "/N", 2);
  options.ThemeNumber = NumericOption(tail, "/G", 3);
  options.ThemeRange = NumericOption(tail, "/P", 3);
  options.WallNumber = NumericOption(tail, "/W", 3);
  options.AskAdd = FlagOption(tail, "/A");
  options.UseRealName = FlagOption(tail, "/R");
  options.NoLog = FlagOption(tail, "/S");
  options.Utf8Caller = FlagOption(tail, "/U");
  options.Utf8Keys = FlagOption(tail, "/K");
  options.LiveWall = FlagOption(tail, "/L");
  options.FloodMinutes = NumericOption(tail, "/F", 3);
  options.HistoryKeys = FlagOption(tail, "/H");
  options.ColorPreview = FlagOption(tail, "/C");
  options.PlainWall = FlagOption(tail, "/T");
  options.WallFileName = tail.find("/W") == std::string::npos
                             ? "Wall.0"
                             : "Wall." + TrimmedNumberText(options.WallNumber);
}

}  // namespace quilltag
