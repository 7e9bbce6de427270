#pragma once

#include <string_view>

namespace quilltag {

// Hands one line to the system's own log (syslog on Linux, the debugger output on Windows) for a
// failure that has nowhere else to go (before the door folder is known).
void WriteSystemLog(std::string_view line);
// The operating system's own log, for a diagnostic line the door folder's log cannot take (a
// folder the door may not write in, the commonest set-up mistake).
class SystemLog {
 public:
  virtual ~SystemLog() = default;
  // Hands the line (one line of plain text, no line end) to the system's log.
  virtual void Write(std::string_view line) = 0;
};

// This platform's system log, through WriteSystemLog.
SystemLog& PlatformSystemLog();

}  // namespace quilltag
