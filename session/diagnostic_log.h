#pragma once

#include <string_view>

#include "session/session.h"

namespace quilltag {

// The sysop's diagnostic log in the door folder: one line per abnormal event.
inline constexpr const char* kDiagnosticLogName = "QTDIAG.LOG";

// Appends one line about this session (date and time, node, wall, caller) saying what happened;
// also written to standard error when standard error is not the caller's link. Never throws and
// never changes either screen.
void WriteDiagnostic(Session& s, std::string_view event);

}  // namespace quilltag
