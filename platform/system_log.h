#pragma once

#include <string_view>

namespace quilltag {

// Hands one line to the system's own log (syslog on Linux, the debugger output on Windows) for a
// failure that has nowhere else to go (before the door folder is known).
void WriteSystemLog(std::string_view line);

}  // namespace quilltag
