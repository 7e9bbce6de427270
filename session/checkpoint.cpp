#include "session/checkpoint.h"

#include "session/exit.h"
#include "session/timer.h"

namespace quilltag {

void CheckCarrier(Session& s) {
  if (s.caller.CommPort > 0 && s.link.SerialCarrierLost() != 0) ExitDoor(s);
}

void Checkpoint(Session& s) {
  PollEvents(s);
  CheckCarrier(s);
}

}  // namespace quilltag
