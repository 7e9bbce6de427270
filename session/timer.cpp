#include "session/timer.h"

#include <algorithm>

#include "session/diagnostic_log.h"
#include "session/exit.h"

namespace quilltag {
namespace {

constexpr double kNever = 3600.0;
// A wait for the caller to take output wakes at least this often to ask for the carrier (the
// stall limit is measured there).
constexpr double kOutputWaitSeconds = 1.0;

// Notes the seconds that have passed: those a wait slept through on purpose are all counted; of
// the others at most one is remembered, later ones are not counted again. The clock's alarm is
// set for the next one, so poll points need not read the clock until then.
void NoteElapsedSeconds(TimerEvent& timer, Clock& clock) {
  if (timer.State == TimerState::kOff) return;
  double now = clock.MonotonicSeconds();
  while (timer.NextTickDue <= now) {
    if (timer.QuietTicksLeft > 0) {
      --timer.QuietTicksLeft;
      ++timer.TicksSleptThrough;
    } else {
      timer.TickPending = true;
    }
    timer.NextTickDue += 1.0;
  }
  clock.SetAlarm(timer.NextTickDue);
}

}  // namespace

void InstallTimer(TimerEvent& timer, Clock& clock) {
  timer.State = TimerState::kHeld;
  timer.TickPending = false;
  timer.NextTickDue = clock.MonotonicSeconds() + 1.0;
  clock.SetAlarm(timer.NextTickDue);
}

void TimerOn(TimerEvent& timer, Clock& clock) {
  NoteElapsedSeconds(timer, clock);
  timer.State = TimerState::kOn;
}

void TimerOff(TimerEvent& timer) {
  timer.State = TimerState::kOff;
  timer.TickPending = false;
  timer.TicksSleptThrough = 0;
  timer.QuietTicksLeft = 0;
}

namespace {

void RunDueTick(Session& s) {
  if (s.timer.State == TimerState::kOff || s.timer.InTick) return;
  if (s.clock.AlarmRang()) NoteElapsedSeconds(s.timer, s.clock);
  if (s.timer.State != TimerState::kOn) return;
  if (!s.timer.TickPending && s.timer.TicksSleptThrough == 0) return;
  // While the handler runs the event is held: a poll point inside it starts no other tick.
  s.timer.InTick = true;
  struct Release {
    Session& s;
    ~Release() { s.timer.InTick = false; }
  } release{s};
  // The seconds slept through came first; then the one remembered.
  while (s.timer.TicksSleptThrough > 0) {
    --s.timer.TicksSleptThrough;
    if (s.timer.handler != nullptr) s.timer.handler(s);
  }
  if (!s.timer.TickPending) return;
  s.timer.TickPending = false;
  if (s.timer.handler != nullptr) s.timer.handler(s);
}

}  // namespace

void RunPollPoint(Session& s) {
  for (;;) {
    if (s.signals != nullptr && s.signals->terminate != 0) {
      s.signals->terminate = 0;
      NoteSessionEnd(s.diagnostics, "termination signal (SIGTERM or SIGINT)");
      ExitDoor(s);
    }
    // A caller's link ends on the hang-up through its carrier check; a local session has no
    // carrier to lose, and would otherwise find every wait cut short by the signal.
    if (s.signals != nullptr && s.signals->hangup != 0 && s.caller.CommPort <= 0) {
      NoteSessionEnd(s.diagnostics, "hang-up (SIGHUP)");
      ExitDoor(s);
    }
    RunDueTick(s);
    // A caller who is behind with reading holds the door here, in the one wait, until the link
    // takes some output: the countdown, signals and the stall limit go on all the while. The
    // tick's own few lines are never held up, so the out-of-time end is never late.
    if (s.timer.InTick || s.link.OutputWaiting() <= kOutputHighWater) return;
    if (s.link.SerialCarrierLost() != 0) ExitDoor(s);
    s.clock.WaitForOutput(std::min(kOutputWaitSeconds, SecondsUntilTick(s.timer, s.clock)));
  }
}

double SecondsUntilTick(const TimerEvent& timer, Clock& clock) {
  if (timer.State != TimerState::kOn || timer.InTick) return kNever;
  if (timer.TickPending || timer.TicksSleptThrough != 0) return 0;
  return std::max(0.0, timer.NextTickDue - clock.MonotonicSeconds());
}

void WaitForInputOrTick(TimerEvent& timer, Clock& clock, const SignalFlags* signals,
                        double maxSeconds, int64_t quietTicks) {
  double untilTick = SecondsUntilTick(timer, clock);
  bool sleepsThrough = quietTicks > 0 && untilTick > 0 && untilTick < kNever;
  if (sleepsThrough) {
    timer.QuietTicksLeft = std::min<int64_t>(quietTicks, static_cast<int64_t>(kNever));
    untilTick += static_cast<double>(timer.QuietTicksLeft);
  }
  double wait = std::min(maxSeconds, untilTick);
  if (signals != nullptr && (signals->terminate != 0 || signals->hangup != 0)) wait = 0;
  clock.WaitForInput(std::max(0.0, wait));
  if (sleepsThrough) {
    // Only the seconds of this wait were slept through: those the door spends busy after it are
    // counted as ever.
    NoteElapsedSeconds(timer, clock);
    timer.QuietTicksLeft = 0;
  }
}

}  // namespace quilltag
