#pragma once

#include <functional>
#include <string>

namespace quilltag {

// What a wait for a lock does each time a signal interrupts it: the door passes its poll point
// (which may end the session by throwing, before anything has been written); the sysop's tool
// passes nothing and waits on.
using LockWaitHook = std::function<void()>;

// Takes a lock (flock's operation) on the open file, waiting as long as another node or the
// sysop's tool holds it. Throws DoorFailure naming the file.
void WaitForLock(int fd, int operation, const std::string& path, const LockWaitHook& whileWaiting);

}  // namespace quilltag
