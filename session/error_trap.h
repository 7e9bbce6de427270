#pragma once

#include <functional>
#include <string_view>

#include "session/session.h"

namespace quilltag {

// Waits until the clock has moved by at least the given seconds, polling all the while. May end the
// session (a termination request or the tick, at its poll points).
void Delay(PollPoint& poll, Clock& clock, double seconds);

// Writes a line of plain text at the local cursor, followed by a line end (sysop only).
void WriteLocalLine(ScreenModel& screen, std::string_view text);

// The same for a trap's line: also written as plain text on the terminal while the console is
// not up and the terminal is not known to be the caller's (before the door-file description says
// where the caller is), so that a sysop trying the door in a terminal reads it there.
void WriteTrapLine(LocalScreen& local, std::string_view text);

// The handler for a failed step: "Error Encountered:" and "Possible: " + ErrContext on the local
// screen, a two-second pause, then ExitDoor. A failure while it runs goes to FatalTrap.
[[noreturn]] void ErrorTrap(Session& s);

// Stands in for ErrorTrap while it runs: a notice, three seconds, immediate termination.
[[noreturn]] void FatalTrap(Session& s);

// Writes the diagnostic line for a failure the error trap caught: the step (the session's
// ErrContext) and the failure's own text (the file and the system's reason).
void NoteTrappedFailure(Diagnostics& d, std::string_view step, std::string_view detail);

// Runs a step with the error trap armed: a DoorFailure it raises ends in ErrorTrap.
void RunTrapped(Session& s, const std::function<void()>& step);

}  // namespace quilltag
