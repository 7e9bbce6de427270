#pragma once

#include "session/session.h"

namespace quilltag {

// Ends the session: timer event off, the caller's port released when a caller is connected,
// exit status 0. Prints nothing. Does not return.
[[noreturn]] void ExitDoor(Session& s);

}  // namespace quilltag
