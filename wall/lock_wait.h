#pragma once

#include <string>

#include "session/session.h"

namespace quilltag {

// Takes a lock (flock's operation) on the open file, waiting as long as another node or the
// sysop's tool holds it. A signal that ends the session (SIGTERM, or SIGHUP with a caller on the
// line) ends the wait, before anything has been written. Throws DoorFailure naming the file.
void WaitForLock(Session& s, int fd, int operation, const std::string& path);

}  // namespace quilltag
