#pragma once

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// The whole door for one caller: start-up in its order, then the main loop. Does not return:
// the session ends by SessionEnd (exit status 0) or ImmediateExit.
[[noreturn]] void RunDoor(Session& s);

// Redraws the wall, shows the command prompt and acts on the caller's keys. Does not return.
[[noreturn]] void MainLoop(Session& s, WallStore& store);

}  // namespace quilltag
