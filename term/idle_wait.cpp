#include "term/idle_wait.h"

#include <algorithm>
#include <cmath>

#include "session/diagnostic_log.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

// The clock reads in hundredths: a limit that must be passed is passed one reading later.
constexpr double kClockStep = 0.01;
constexpr double kNoLimit = 3600.0;

}  // namespace

int32_t WaitStartTime(Clock& clock) {
  return ToInt32(RoundHalfEven(clock.SecondsSinceMidnight()));
}

bool IdleLimitReached(Clock& clock, int32_t start, IdleBound bound) {
  double elapsed = std::fabs(clock.SecondsSinceMidnight() - start);
  if (bound == IdleBound::kExclusive) {
    return elapsed > kIdleTimeoutSeconds && elapsed < kIdleGuardSeconds;
  }
  return elapsed >= kIdleTimeoutSeconds && elapsed <= kIdleGuardSeconds;
}

double SecondsToIdleLimit(Clock& clock, int32_t start, IdleBound bound) {
  double elapsed = clock.SecondsSinceMidnight() - start;
  // Once the clock has wrapped the distance to the start only grows: no limit left to wait for.
  if (std::fabs(elapsed) >= kIdleGuardSeconds) return kNoLimit;
  double remaining = kIdleTimeoutSeconds - elapsed;
  if (bound == IdleBound::kExclusive) remaining += kClockStep;
  return std::max(kClockStep, remaining);
}

KeyWaitEnd WaitForKeyOrCaller(KeyInput& in, IdleBound bound, PortlessCarrier portless,
                              std::string& localKey, const std::function<void()>& whileWaiting) {
  SerialKit& link = in.output.link;
  PollPoint& poll = in.output.poll;
  bool carrierCounts = in.caller.CommPort > 0 || portless == PortlessCarrier::kEndsTheWait;
  int32_t start = WaitStartTime(in.clock);
  for (;;) {
    poll.Poll();
    if (IdleLimitReached(in.clock, start, bound)) EndIdleSession(in.diagnostics, poll);
    if (carrierCounts && link.SerialCarrierLost() != 0) return KeyWaitEnd::kCarrierLost;
    localKey = in.keyboard.ReadKey();
    if (!localKey.empty()) return KeyWaitEnd::kLocalKey;
    if (link.SerialCharsWaiting() != 0) return KeyWaitEnd::kCallerByte;
    // The read that found nothing may have found the link closed: end now, not after one more
    // wait.
    if (carrierCounts && link.SerialCarrierLost() != 0) return KeyWaitEnd::kCarrierLost;
    if (whileWaiting) whileWaiting();
    poll.WaitForInputOrTick(SecondsToIdleLimit(in.clock, start, bound));
  }
}

void EndIdleSession(Diagnostics& d, PollPoint& poll) {
  NoteSessionEnd(d, "idle (no key for two minutes)");
  poll.Exit();
}

}  // namespace quilltag
