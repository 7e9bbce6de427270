#include "session/exit.h"

#include "platform/failure.h"
#include "session/timer.h"

namespace quilltag {

void ExitDoor(Session& s) {
  TimerOff(s);
  if (s.CommPort > 0) s.link.SerialClose();
  throw SessionEnd{};
}

}  // namespace quilltag
