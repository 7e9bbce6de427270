#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"

namespace quilltag::admin {

inline constexpr const char* kAdminLogFile = "QTADMIN.LOG";

// Appends one line to QTADMIN.LOG in the current folder: the date and time as the door writes
// them, who ran the tool, and what was done. The door's postings log is never touched.
void LogAdminAction(Clock& clock, std::string_view action);

}  // namespace quilltag::admin
