#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "session/session.h"

namespace quilltag {

// Takes the echo area's new messages from other boards into the shared wall, under the wall's
// lock: entries by posting time, the ten newest kept, each MSGID once, own postings skipped, a
// message that cannot be taken skipped with a line in the diagnostic log. Taken postings are
// logged, marked with their board. Returns true when the wall changed. Does nothing when this
// session's wall is not shared.
bool TakeNetworkPostings(Session& s);

// What a look at the area found, for the sysop's tool.
struct EchoAreaState {
  bool configured = false;  // a configuration in the door folder
  std::string area;
  std::string address;
  std::string origin;
  int wall = 0;
  size_t messages = 0;  // N.msg files in the area
  size_t unread = 0;    // of them, not yet looked at by the door
  uint32_t scannedUpTo = 0;
  size_t seen = 0;  // MSGIDs remembered
  uint32_t lastSerial = 0;
};

// Looks at the area without changing anything. Throws DoorFailure as the door would.
EchoAreaState LookAtEchoArea();

}  // namespace quilltag
