#pragma once

#include "session/session.h"

namespace quilltag {

// Reads the door-file description (LINKTO.BBS or LINKTO.<n>) and the drop file it names, sets
// UserName, MinutesLeft, SecondsLeft, AnsiState and CommPort, and opens the caller's link. Ends the
// program at once (ImmediateExit) when the link cannot be opened as the description asks.
// Without a description for the node, the BBSDEV.DRP that BBSDEV_DRP names is read instead; a
// description whose line 1 names a BBSDEV.DRP reads it too, its line 11 choosing the socket's
// link (4: no telnet). A UTF-8 character set there switches /U on (Utf8Caller, s.utf8Link).
void ReadDoorInfo(Session& s);

}  // namespace quilltag
