#include "session/exit.h"

#include "platform/failure.h"
#include "session/diagnostic_log.h"
#include "session/timer.h"

namespace quilltag {

void ExitDoor(Session& s) {
  TimerOff(s.timer);
  // Every way out that is not the caller leaving has noted its reason by now, except a carrier
  // that went while the door was busy (the error trap's own line already says what happened).
  if (s.Trap != TrapState::kFatalTrap && s.caller.CommPort > 0 && s.link.SerialCarrierLost() != 0) {
    NoteSessionEnd(s.diagnostics, CarrierLostReason(s.link, s.signals));
  }
  if (s.caller.CommPort > 0) s.link.SerialClose();
  throw SessionEnd{};
}

}  // namespace quilltag
