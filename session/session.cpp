#include "session/session.h"

#include "session/checkpoint.h"
#include "session/exit.h"
#include "session/timer.h"

namespace quilltag {

Session::Session(Clock& clock, Keyboard& keyboard, SerialKit& link)
    : clock(clock),
      keyboard(keyboard),
      link(link),
      output(link, local, *this),
      diagnostics(clock, link, options, caller),
      input(keyboard, clock, output, diagnostics, caller) {
  local.liveWall = &options.LiveWall;
}

void Session::Poll() {
  PollEvents(*this);
}

void Session::CheckCarrier() {
  quilltag::CheckCarrier(*this);
}

void Session::ExitSession() {
  ExitDoor(*this);
}

void Session::WaitForInputOrTick(double maxSeconds) {
  int64_t quiet = timer.quietTicks != nullptr ? timer.quietTicks(local, caller) : 0;
  quilltag::WaitForInputOrTick(timer, clock, signals, maxSeconds, quiet);
}

double Session::SecondsUntilTick() {
  return quilltag::SecondsUntilTick(timer, clock);
}

}  // namespace quilltag
