#pragma once

#include <cstdint>

#include "session/session.h"

namespace quilltag {

// A wait for a key ends the session once nobody has typed for this long.
inline constexpr int kIdleTimeoutSeconds = 120;
// An elapsed time at or above this is the clock wrapping at midnight, not inactivity.
inline constexpr int kIdleGuardSeconds = 300;
// The right half block of code page 437, drawn where the next typed character goes.
inline constexpr char kCursorBlock = static_cast<char>(222);

// How a wait compares its elapsed time with the limit: single keys time out only past it, the
// line editor already at it.
enum class IdleBound { kExclusive, kInclusive };

// The start time of a wait: the clock's seconds since midnight, rounded half to even.
int32_t WaitStartTime(Session& s);

// True when the wait that began at start has lasted past its limit (and not so long that the
// clock must have wrapped).
bool IdleLimitReached(Session& s, int32_t start, IdleBound bound);

// How long the wait may block before its limit could be reached; a long time when the clock has
// wrapped past the guard and the limit can no longer fire.
double SecondsToIdleLimit(Session& s, int32_t start, IdleBound bound);

// Ends the session of a caller who typed nothing for the idle limit (noted in the diagnostic
// log). Does not return.
[[noreturn]] void EndIdleSession(Session& s);

}  // namespace quilltag
