#include "session/error_trap.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "platform/failure.h"
#include "session/diagnostic_log.h"
#include "session/exit.h"
#include "session/timer.h"

namespace quilltag {
namespace {
constexpr double kDelayStepSeconds = 0.05;
}  // namespace

void Delay(Session& s, double seconds) {
  double start = s.clock.SecondsSinceMidnight();
  for (;;) {
    PollEvents(s);
    double elapsed = std::fabs(s.clock.SecondsSinceMidnight() - start);
    if (elapsed >= seconds) return;
    // Short steps, so a clock that wraps at midnight ends the wait at midnight.
    s.clock.Sleep(std::min({seconds - elapsed, SecondsUntilTick(s), kDelayStepSeconds}));
  }
}

void WriteLocalLine(Session& s, std::string_view text) {
  s.local.screen.WriteRaw(text);
  s.local.screen.NewLine();
}

void ErrorTrap(Session& s) {
  try {
    PollEvents(s);
    s.Trap = TrapState::kFatalTrap;
    WriteLocalLine(s, "Error Encountered:");
    PollEvents(s);
    WriteLocalLine(s, "Possible: " + s.ErrContext);
    Delay(s, 2);
    ExitDoor(s);
  } catch (const std::exception&) {
    // Whatever fails here, the platform's step or the door's own code, ends in the fatal trap.
    FatalTrap(s);
  }
}

void NoteTrappedFailure(Session& s, std::string_view detail) {
  s.EndNoted = true;
  WriteDiagnostic(s, "error trap: failed step \"" + s.ErrContext + "\": " + std::string(detail));
}

void FatalTrap(Session& s) {
  WriteDiagnostic(s, "fatal error inside the error trap");
  try {
    PollEvents(s);
    WriteLocalLine(s, "Sysop: Fatal Error encountered!");
    Delay(s, 3);
  } catch (const std::exception&) {
    // The program must end all the same.
  }
  throw ImmediateExit{};
}

void RunTrapped(Session& s, const std::function<void()>& step) {
  TrapState previous = s.Trap;
  s.Trap = TrapState::kErrorTrap;
  try {
    step();
  } catch (const std::exception& failure) {
    // Any failure of a step, the platform's or the door's own, ends in the trap.
    NoteTrappedFailure(s, failure.what());
    ErrorTrap(s);
  }
  s.Trap = previous;
}

}  // namespace quilltag
