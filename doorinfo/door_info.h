#pragma once

#include "session/session.h"

namespace quilltag {

// Reads the door-file description (LINKTO.BBS or LINKTO.<n>) and the drop file it names, sets
// UserName, MinutesLeft, SecondsLeft, AnsiState and CommPort, and opens the caller's link. Ends the
// program at once (ImmediateExit) when the link cannot be opened as the description asks.
void ReadDoorInfo(Session& s);

}  // namespace quilltag
