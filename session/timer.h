#pragma once

#include <cstddef>
#include <cstdint>

#include "session/session.h"

namespace quilltag {

// The one-second timer event. Its handler is the session's tickHandler (registered at start-up);
// it runs only at poll points.
void InstallTimer(TimerEvent& timer, Clock& clock);  // installed held
void TimerOn(TimerEvent& timer,
             Clock& clock);        // a second remembered while held becomes due at once
void TimerOff(TimerEvent& timer);  // a remembered or due tick is discarded

// Output the caller's link may hold back before a poll point waits for the caller to take some.
inline constexpr size_t kOutputHighWater = 64 * 1024;

// The poll point's work, for when something may be due; PollEvents decides.
void RunPollPoint(Session& s);

// A poll point: if the timer event is on and a tick is due, run the tick handler now. Also where a
// termination request (SIGTERM), or a hang-up (SIGHUP) in a session without a caller's port, ends
// the session, and where the door waits while more than
// kOutputHighWater bytes of output wait for the caller. Asked before every run of characters shown,
// so when nothing is due it costs a few loads: the clock's tick flag stands for the clock. May end
// the session (SIGTERM, or the tick handler's own end).
inline void PollEvents(Session& s) {
  bool terminate = s.signals != nullptr && (s.signals->terminate != 0 || s.signals->hangup != 0);
  bool tick = s.timer.State != TimerState::kOff && !s.timer.InTick &&
              (s.clock.AlarmRang() || ((s.timer.TickPending || s.timer.TicksSleptThrough != 0) &&
                                       s.timer.State == TimerState::kOn));
  if (terminate || tick || (!s.timer.InTick && s.link.OutputWaiting() > kOutputHighWater)) {
    RunPollPoint(s);
  }
}

// Seconds until the next tick is due (0 when one is due now); a large number when the timer
// cannot tick.
double SecondsUntilTick(const TimerEvent& timer, Clock& clock);

// Blocks until a key or a caller's byte may be waiting, the next tick is due, or maxSeconds
// have passed; not at all while a termination or hang-up signal waits to be seen. Waiting loops
// call it before they repeat, so a waiting door uses no CPU. With quietTicks, the wait sleeps
// through that many ticks (nobody would see them run late) and wakes for the one after them; the
// seconds it slept through are all still counted (see TicksSleptThrough), so the count stays
// exact while an idle door wakes only when something is due.
void WaitForInputOrTick(TimerEvent& timer, Clock& clock, const SignalFlags* signals,
                        double maxSeconds, int64_t quietTicks = 0);

}  // namespace quilltag
