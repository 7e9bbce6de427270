#pragma once

#include "session/session.h"

namespace quilltag {

// The door's reading of its information into its session (see ReadDoorInfo). Ends the program
// (ImmediateExit) when no FOSSIL driver answered, after holding a notice for the sysop on the
// local screen; the caller reads nothing of it.
void ReadDoorInfo(Session& s);

}  // namespace quilltag
