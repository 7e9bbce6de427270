#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "session/session.h"

namespace quilltag {

// The sysop's diagnostic log in the door folder: one line per abnormal event.
inline constexpr const char* kDiagnosticLogName = "QTDIAG.LOG";
// The log never grows past this; when a line would take it past, the oldest lines go first.
inline constexpr size_t kDiagnosticLogCap = 64 * 1024;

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

// Whom a diagnostic line is about: the node, the wall file's name and the caller (none for an
// event that is no caller's: the sysop's tool, the mail side).
struct DiagnosticWho {
  int node = 0;
  std::string wallName;
  std::optional<std::string> caller;
};

// The same line for a program without a caller's link (the sysop's tool): the diagnostic log,
// and standard error unless it is the terminal the sysop reads a screen on.
void WriteDiagnosticFor(Clock& clock, const DiagnosticWho& who, std::string_view event);

// The line a diagnostic is written as, without its line end.
std::string DiagnosticLineFor(Clock& clock, const DiagnosticWho& who, std::string_view event);

// The line WriteDiagnostic writes, without its line end: control bytes become blanks and the
// name and event are cut to a sane length, so that one event is always one line.
std::string DiagnosticLine(const Diagnostics& d, std::string_view event);

// Says why the session ends, when it ends other than by the caller leaving; only the first
// reason of a session is written (a session ends once).
void NoteSessionEnd(Diagnostics& d, std::string_view reason);

// The reason the caller's carrier counts as lost (a stalled caller, SIGHUP or a hang-up).
std::string CarrierLostReason(const SerialKit& link, const SignalFlags* signals);

// Appends the line (which ends in a line feed) to the file under an exclusive lock, first
// dropping the oldest lines when the file would grow past cap. A file that is not a regular file
// or stays locked is left alone. False when the line could not be written.
bool AppendCapped(const std::string& path, std::string_view line, size_t cap);

// Reads the log without blocking: a regular file only, at most the last 2 * cap bytes, under a
// shared lock when one can be had at once. False (errno set) when it cannot be read.
bool ReadDiagnosticLog(const std::string& path, std::string& content, size_t cap);

}  // namespace quilltag
