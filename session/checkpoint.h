#pragma once

#include "session/session.h"

namespace quilltag {

// Ends the session when a caller is connected and the carrier is gone. May end the session
// (ExitDoor).
void CheckCarrier(Session& s);

// The door's checkpoint, where every wait and every run of rendered bytes passes: the poll point
// (PollEvents: a due tick, a termination request, a caller behind with reading), then the carrier
// check. May end the session: on SIGTERM, when the tick finds the time used up, or when the
// carrier is lost.
void Checkpoint(Session& s);

}  // namespace quilltag
