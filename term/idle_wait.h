#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "session/session.h"

namespace quilltag {

// A wait for a key ends the session once nobody has typed for this long.
inline constexpr int kIdleTimeoutSeconds = 120;
// An elapsed time at or above this is the clock wrapping at midnight, not inactivity.
inline constexpr int kIdleGuardSeconds = 300;

// How a wait compares its elapsed time with the limit: single keys time out only past it, the
// line editor already at it.
enum class IdleBound { kExclusive, kInclusive };

// The start time of a wait: the clock's seconds since midnight, rounded half to even.
int32_t WaitStartTime(Clock& clock);

// True when the wait that began at start has lasted past its limit (and not so long that the
// clock must have wrapped).
bool IdleLimitReached(Clock& clock, int32_t start, IdleBound bound);

// How long the wait may block before its limit could be reached; a long time when the clock has
// wrapped past the guard and the limit can no longer fire.
double SecondsToIdleLimit(Clock& clock, int32_t start, IdleBound bound);

// Why a key wait ended.
enum class KeyWaitEnd { kLocalKey, kCallerByte, kCarrierLost };

// Whether a link that reports a lost carrier ends the wait of a session without a caller's port
// (the single-key input hands back an empty key then; the line editor goes on waiting).
enum class PortlessCarrier { kEndsTheWait, kIgnored };

// The wait both key inputs share: from now on, until the sysop presses a key (returned in
// localKey), a byte of the caller's is waiting or the carrier is lost. whileWaiting, when given,
// runs on every pass before the door blocks. Blocks between passes, so a waiting door uses no CPU.
// May end the session: at the idle limit (measured with bound), or at its poll points.
KeyWaitEnd WaitForKeyOrCaller(KeyInput& in, IdleBound bound, PortlessCarrier portless,
                              std::string& localKey,
                              const std::function<void()>& whileWaiting = {});

// Ends the session of a caller who typed nothing for the idle limit (noted in the diagnostic
// log), through the poll point's ExitDoor. Does not return.
[[noreturn]] void EndIdleSession(Diagnostics& d, PollPoint& poll);

}  // namespace quilltag
