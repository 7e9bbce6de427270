#pragma once

#include <string_view>

namespace quilltag {

// The operating system's own log, for a diagnostic line the door folder's log cannot take (a
// folder the door may not write in, the commonest set-up mistake).
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // Hands the line (one line of plain text, no line end) to the system's log.
  virtual void Write(std::string_view line) = 0;
};

// This platform's system log (syslog on Linux, as the user facility, tagged "quilltag").
SystemLog& PlatformSystemLog();

}  // namespace quilltag
