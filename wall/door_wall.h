#pragma once

#include <string>
#include <string_view>

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// The door's side of the wall's store: what goes wrong on the mail side is a line in the
// diagnostic log, once a session for each kind of problem.
class SessionStoreReport : public StoreReport {
 public:
  explicit SessionStoreReport(Session& s) : s_(s) {}
  void Say(const std::string& key, std::string_view text) override;

 private:
  Session& s_;
};

// What the door does while it waits for a lock: a signal that ends the session (SIGTERM, or
// SIGHUP with a caller on the line) ends the wait through the poll point, before anything has been
// written.
LockWaitHook DoorLockWait(Session& s);

// The session's wall as the door opens it: in the current folder, by the session's wall number
// (/W) and clock, logging unless /N.
struct DoorWall {
  explicit DoorWall(Session& s);
  SessionStoreReport report;
  WallStore store;
};

// The session's entries become the wall's.
void SetEntries(WallEntriesPart& wall, const WallEntries& entries);
WallEntries EntriesOf(const WallEntriesPart& wall);

// Reads the wall into the session's entries.
void LoadWall(WallEntriesPart& wall, WallStore& store);

// Takes in the network's new lines; the session's entries follow the wall when a pass ran.
// True when the wall changed.
bool TakeNetworkPostings(WallEntriesPart& wall, WallStore& store);

}  // namespace quilltag
