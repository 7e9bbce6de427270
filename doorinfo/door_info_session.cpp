#include "doorinfo/door_info_session.h"

#include "doorinfo/door_info.h"
#include "platform/failure.h"
#include "session/diagnostic_log.h"
#include "session/error_trap.h"

namespace quilltag {
namespace {

// How long a notice for the sysop stays on the console before the door ends.
constexpr double kNoticeHoldSeconds = 2;

// The console is drawn during the wait, for as long as the error trap holds its lines.
[[noreturn]] void FossilMissing(Session& s) {
  NoteSessionEnd(s.diagnostics, "no serial driver answered for the caller's port (FOSSIL mode)");
  if (s.local.screen.Col() != 1) s.local.screen.NewLine();
  WriteLocalLine(s.local.screen, " SYSOP: Fossil was not initialized correctly.");
  Delay(s, s.clock, kNoticeHoldSeconds);
  throw ImmediateExit{};
}

}  // namespace

void ReadDoorInfo(Session& s) {
  DoorInfoTarget target{s.options, s.caller, s.ErrContext, s.clock, s.link, s.utf8Link};
  if (ReadDoorInfo(target) == LinkOpened::kNoFossilDriver) FossilMissing(s);
}

}  // namespace quilltag
