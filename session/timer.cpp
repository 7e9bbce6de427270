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

// Notes a second that has passed: at most one is remembered, later ones are not counted again.
void NoteElapsedSeconds(Session& s) {
  if (s.Timer == TimerState::kOff) return;
  double now = s.clock.MonotonicSeconds();
  if (now < s.NextTickDue) return;
  s.TickPending = true;
  while (s.NextTickDue <= now) s.NextTickDue += 1.0;
}

}  // namespace

void InstallTimer(Session& s) {
  s.Timer = TimerState::kHeld;
  s.TickPending = false;
  s.NextTickDue = s.clock.MonotonicSeconds() + 1.0;
}

void TimerOn(Session& s) {
  NoteElapsedSeconds(s);
  s.Timer = TimerState::kOn;
}

void TimerOff(Session& s) {
  s.Timer = TimerState::kOff;
  s.TickPending = false;
}

namespace {

void RunDueTick(Session& s) {
  if (s.Timer == TimerState::kOff || s.InTick) return;
  NoteElapsedSeconds(s);
  if (s.Timer != TimerState::kOn || !s.TickPending) return;
  s.TickPending = false;
  // While the handler runs the event is held: a poll point inside it starts no other tick.
  s.InTick = true;
  struct Release {
    Session& s;
    ~Release() { s.InTick = false; }
  } release{s};
  if (s.tickHandler != nullptr) s.tickHandler(s);
}

}  // namespace

void PollEvents(Session& s) {
  for (;;) {
    if (s.signals != nullptr && s.signals->terminate != 0) {
      s.signals->terminate = 0;
      NoteSessionEnd(s, "termination signal (SIGTERM or SIGINT)");
      ExitDoor(s);
    }
    RunDueTick(s);
    // A caller who is behind with reading holds the door here, in the one wait, until the link
    // takes some output: the countdown, signals and the stall limit go on all the while. The
    // tick's own few lines are never held up, so the out-of-time end is never late.
    if (s.InTick || s.link.OutputWaiting() <= kOutputHighWater) return;
    if (s.link.SerialCarrierLost() != 0) ExitDoor(s);
    s.clock.WaitForOutput(std::min(kOutputWaitSeconds, SecondsUntilTick(s)));
  }
}

double SecondsUntilTick(Session& s) {
  if (s.Timer != TimerState::kOn || s.InTick) return kNever;
  if (s.TickPending) return 0;
  return std::max(0.0, s.NextTickDue - s.clock.MonotonicSeconds());
}

void WaitForInputOrTick(Session& s, double maxSeconds) {
  double wait = std::min(maxSeconds, SecondsUntilTick(s));
  if (s.signals != nullptr && (s.signals->terminate != 0 || s.signals->hangup != 0)) wait = 0;
  s.clock.WaitForInput(std::max(0.0, wait));
}

}  // namespace quilltag
