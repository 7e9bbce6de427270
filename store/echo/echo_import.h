#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "store/echo/echo_record.h"
#include "store/store_folder.h"

namespace quilltag {

class WallStore;

// Takes the echo area's new messages from other boards into the shared wall, under the wall's
// lock: entries by posting time, the ten newest kept, each line once, own postings skipped, a
// message that cannot be taken skipped with a line in the diagnostic log. Taken postings are
// logged, marked with their board; postings kept for export are written to the area. Returns
// what the pass did. Does nothing when the store's wall is not shared.
// The look first costs a few stat calls, whatever the area holds: when the area folder, the
// waiting messages and the record are as last written, nothing is locked, read or written.
// The mail side never fails: a configuration, area or QTECHO.DAT that cannot be read
// or written is one line through the store's report (once per key) and the wall stays as it is.
struct NetworkTake;
NetworkTake TakeNetworkPostings(WallStore& store);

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
  EchoCounts counts;
  size_t pending = 0;         // postings waiting for export
  std::string recordProblem;  // why QTECHO.DAT could not be read, if it could not
};

// Looks at the area without changing anything. Throws DoorFailure as the door would.
EchoAreaState LookAtEchoArea(const StoreFolder& folder);

}  // namespace quilltag
