#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/serial_kit.h"
#include "platform/system_log.h"

namespace quilltag {

// The sysop's diagnostic log in the door folder: one line per abnormal event.
inline constexpr const char* kDiagnosticLogName = "QTDIAG.LOG";
// The log never grows past this; when a line would take it past, the oldest lines go first.
inline constexpr size_t kDiagnosticLogCap = 64 * 1024;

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

// Appends the line (which ends in a line feed) to the file under an exclusive lock, first
// dropping the oldest lines when the file would grow past cap. A file that is not a regular file
// or stays locked is left alone. False when the line could not be written.
bool AppendCapped(const std::string& path, std::string_view line, size_t cap);

// Reads the log without blocking: a regular file only, at most the last 2 * cap bytes, under a
// shared lock when one can be had at once. False (errno set) when it cannot be read.
bool ReadDiagnosticLog(const std::string& path, std::string& content, size_t cap);

// Standard error is free for the sysop unless it is the caller's link (link, when there is one)
// or may be a stdio caller's (see the definition).
bool StandardErrorIsFree(const SerialKit* link);

// Appends a whole diagnostic line (ending in a line feed) to the log, and to standard error with
// "quilltag: " before it when standard error is free of the link. A line the log cannot take (a
// folder the door may not write in) goes to the system's log. Never throws.
void WriteDiagnosticText(const std::string& line, const SerialKit* link,
                         SystemLog& systemLog = PlatformSystemLog());

// One write when the descriptor takes it now: a full pipe nobody reads must not hold the door.
void WriteIfRoom(int fd, std::string_view text);

}  // namespace quilltag
