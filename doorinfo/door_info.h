#pragma once

#include <string>

#include "platform/clock.h"
#include "platform/serial_kit.h"
#include "platform/utf8_link.h"
#include "session/session_values.h"

namespace quilltag {

// What reading the door's information fills in and opens: the caller's values, the link, the
// options a BBSDEV.DRP may switch (/U) and the step a failure names for the error trap.
struct DoorInfoTarget {
  SessionOptions& options;
  CallerValues& caller;
  std::string& errContext;
  Clock& clock;
  SerialKit& link;
  Utf8Link* utf8Link = nullptr;  // switched on with /U when the platform put one in front
};

enum class LinkOpened { kYes, kNoFossilDriver };

// Reads the door-file description (LINKTO.BBS or LINKTO.<n>) and the drop file it names, sets
// UserName, MinutesLeft, SecondsLeft, AnsiState and CommPort, and opens the caller's link;
// kNoFossilDriver when the link was to be a FOSSIL port and no driver answered. A failed step
// throws DoorFailure with errContext naming it.
// Without a description for the node, the BBSDEV.DRP that BBSDEV_DRP names is read instead; a
// description whose line 1 names a BBSDEV.DRP reads it too, its line 11 choosing the socket's
// link (4: no telnet). A UTF-8 character set there switches /U on (Utf8Caller and the UTF-8
// layer).
[[nodiscard]] LinkOpened ReadDoorInfo(const DoorInfoTarget& target);

}  // namespace quilltag
