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

void Delay(PollPoint& poll, Clock& clock, double seconds) {
  double start = clock.SecondsSinceMidnight();
  for (;;) {
    poll.Poll();
    double elapsed = std::fabs(clock.SecondsSinceMidnight() - start);
    if (elapsed >= seconds) return;
    // Short steps, so a clock that wraps at midnight ends the wait at midnight.
    clock.Sleep(std::min({seconds - elapsed, poll.SecondsUntilTick(), kDelayStepSeconds}));
  }
}

void WriteLocalLine(ScreenModel& screen, std::string_view text) {
  screen.WriteRaw(text);
  screen.NewLine();
}

void WriteTrapLine(LocalScreen& local, std::string_view text) {
  WriteLocalLine(local.screen, text);
  if (local.plainLines != nullptr) local.plainLines->WritePlainLine(text);
}

void ErrorTrap(Session& s) {
  try {
    PollEvents(s);
    s.Trap = TrapState::kFatalTrap;
    WriteTrapLine(s.local, "Error Encountered:");
    PollEvents(s);
    WriteTrapLine(s.local, "Possible: " + s.ErrContext);
    Delay(s, s.clock, 2);
    ExitDoor(s);
  } catch (const std::exception&) {
    // Whatever fails here, the platform's step or the door's own code, ends in the fatal trap.
    FatalTrap(s);
  }
}

void NoteTrappedFailure(Diagnostics& d, std::string_view step, std::string_view detail) {
  d.EndNoted = true;
  WriteDiagnostic(d,
                  "error trap: failed step \"" + std::string(step) + "\": " + std::string(detail));
}

void FatalTrap(Session& s) {
  WriteDiagnostic(s.diagnostics, "fatal error inside the error trap");
  try {
    PollEvents(s);
    WriteTrapLine(s.local, "Sysop: Fatal Error encountered!");
    Delay(s, s.clock, 3);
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
    NoteTrappedFailure(s.diagnostics, s.ErrContext, failure.what());
    ErrorTrap(s);
  }
  s.Trap = previous;
}

}  // namespace quilltag
