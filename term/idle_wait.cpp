#include "term/idle_wait.h"

#include <algorithm>
#include <cmath>

#include "session/diagnostic_log.h"
#include "session/exit.h"
#include "platform/numeric.h"
#include "session/timer.h"

namespace quilltag {
namespace {

// The clock reads in hundredths: a limit that must be passed is passed one reading later.
constexpr double kClockStep = 0.01;
constexpr double kNoLimit = 3600.0;

}  // namespace

int32_t WaitStartTime(Session& s) {
  return ToInt32(RoundHalfEven(s.clock.SecondsSinceMidnight()));
}

bool IdleLimitReached(Session& s, int32_t start, IdleBound bound) {
  double elapsed = std::fabs(s.clock.SecondsSinceMidnight() - start);
  if (bound == IdleBound::kExclusive) {
    return elapsed > kIdleTimeoutSeconds && elapsed < kIdleGuardSeconds;
  }
  return elapsed >= kIdleTimeoutSeconds && elapsed <= kIdleGuardSeconds;
}

double SecondsToIdleLimit(Session& s, int32_t start, IdleBound bound) {
  double elapsed = s.clock.SecondsSinceMidnight() - start;
  // Once the clock has wrapped the distance to the start only grows: no limit left to wait for.
  if (std::fabs(elapsed) >= kIdleGuardSeconds) return kNoLimit;
  double remaining = kIdleTimeoutSeconds - elapsed;
  if (bound == IdleBound::kExclusive) remaining += kClockStep;
  return std::max(kClockStep, remaining);
}

KeyWaitEnd WaitForKeyOrCaller(Session& s, IdleBound bound, PortlessCarrier portless,
                              std::string& localKey, const std::function<void()>& whileWaiting) {
  bool carrierCounts = s.caller.CommPort > 0 || portless == PortlessCarrier::kEndsTheWait;
  int32_t start = WaitStartTime(s);
  for (;;) {
    PollEvents(s);
    if (IdleLimitReached(s, start, bound)) EndIdleSession(s);
    if (carrierCounts && s.link.SerialCarrierLost() != 0) return KeyWaitEnd::kCarrierLost;
    localKey = s.keyboard.ReadKey();
    if (!localKey.empty()) return KeyWaitEnd::kLocalKey;
    if (s.link.SerialCharsWaiting() != 0) return KeyWaitEnd::kCallerByte;
    // The read that found nothing may have found the link closed: end now, not after one more
    // wait.
    if (carrierCounts && s.link.SerialCarrierLost() != 0) return KeyWaitEnd::kCarrierLost;
    if (whileWaiting) whileWaiting();
    WaitForInputOrTick(s, SecondsToIdleLimit(s, start, bound));
  }
}

void EndIdleSession(Session& s) {
  NoteSessionEnd(s, "idle (no key for two minutes)");
  ExitDoor(s);
}

}  // namespace quilltag
