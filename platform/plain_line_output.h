#pragma once

#include <string_view>

namespace quilltag {

// Where a line for the sysop goes as plain text while the console has not taken the terminal:
// before the door knows whether the terminal is the caller's, a failure's notice still has to
// reach someone trying the door in a terminal, without any cursor move or screen set-up.
class PlainLineOutput {
 public:
  virtual ~PlainLineOutput() = default;
  // Writes the line (CP437, control bytes shown as blanks) and a line end, when the terminal is
  // neither the console's yet nor known to be the caller's. True when it was written.
  virtual bool WritePlainLine(std::string_view line) = 0;
};

}  // namespace quilltag
