#pragma once

#include <cstddef>

#include "session/session.h"

namespace quilltag {

// The one-second timer event. Its handler is the session's tickHandler (registered at start-up);
// it runs only at poll points.
void InstallTimer(Session& s);  // installed held
void TimerOn(Session& s);       // a second remembered while held becomes due at once
void TimerOff(Session& s);      // a remembered or due tick is discarded

// Output the caller's link may hold back before a poll point waits for the caller to take some.
inline constexpr size_t kOutputHighWater = 64 * 1024;

// A poll point: if the timer event is on and a tick is due, run the tick handler now. Also where a
// termination request (SIGTERM) ends the session, and where the door waits while more than
// kOutputHighWater bytes of output wait for the caller. May end the session (SIGTERM, or the tick
// handler's own end).
void PollEvents(Session& s);

// Seconds until the next tick is due (0 when one is due now); a large number when the timer
// cannot tick.
double SecondsUntilTick(Session& s);

// Blocks until a key or a caller's byte may be waiting, the next tick is due, or maxSeconds
// have passed. Waiting loops call it before they repeat, so a waiting door uses no CPU.
void WaitForInputOrTick(Session& s, double maxSeconds);

}  // namespace quilltag
