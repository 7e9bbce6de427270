#pragma once

#include <cstdint>
#include <string>

#include "session/session.h"

namespace quilltag {

// The time left as minutes ":" two-digit seconds (14:05, 0:59, 120:30).
std::string TimeLeftText(const CallerValues& caller);

// Clears both screens and, once the status line is on, draws it again on row 25: the door's
// version, the caller's name and time left. May end the session (the carrier check).
void ClearAndStatus(CallerOutput& out, const CallerValues& caller,
                    const std::string& programVersion);

// The timer event's handler: counts the time left down one second, refreshes it on the status line
// and ends the session when the time is used up. Registered as the session's tickHandler at start-
// up.
void TimeTick(Session& s);

// How many of the coming ticks nobody would see run late, registered beside TimeTick: none while
// a console may show the status line (or, with no watcher, whoever reads the screen model); else
// every tick before the one that uses the time up (that one must end the session on its second),
// and every tick while the status line is off (the time then only counts).
int64_t QuietTicksAhead(const LocalScreen& local, const CallerValues& caller);

// The normal end of a session: both screens cleared (see ClearAndStatus), then ExitDoor. Does not
// return.
[[noreturn]] void EndSession(CallerOutput& out, const CallerValues& caller,
                             const std::string& programVersion);

}  // namespace quilltag
