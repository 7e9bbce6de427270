#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/diagnostic_file.h"
#include "session/session.h"

namespace quilltag {

// Appends one line about this session (date and time, node, wall, caller) saying what happened;
// also written to standard error when standard error is not the caller's link. Never throws and
// never changes either screen.
void WriteDiagnostic(Diagnostics& d, std::string_view event);

// A line for the sysop on standard error ("quilltag: " and the text); when standard error is the
// caller's link or the terminal the local screen is mirrored on, a line in the diagnostic log
// instead. Never throws and never changes either screen.
void WriteSysopNotice(Diagnostics& d, std::string_view text);

// The same for an event that may come back at every redraw: written the first time this session
// meets a problem of that key only. An event that is no caller's (the mail side) names none.
void WriteDiagnosticOnce(Diagnostics& d, const std::string& key, std::string_view event,
                         bool aboutCaller = true);

// The line WriteDiagnostic writes, without its line end: control bytes become blanks and the
// name and event are cut to a sane length, so that one event is always one line.
std::string DiagnosticLine(const Diagnostics& d, std::string_view event);

// Says why the session ends, when it ends other than by the caller leaving; only the first
// reason of a session is written (a session ends once).
void NoteSessionEnd(Diagnostics& d, std::string_view reason);

// The reason the caller's carrier counts as lost (a stalled caller, SIGHUP or a hang-up).
std::string CarrierLostReason(const SerialKit& link, const SignalFlags* signals);

}  // namespace quilltag
