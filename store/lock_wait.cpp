#include "store/lock_wait.h"

#include <sys/file.h>

#include <cerrno>

#include "platform/file_io.h"

namespace quilltag {

void WaitForLock(int fd, int operation, const std::string& path, const LockWaitHook& whileWaiting) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) ThrowFileFailure("lock", path);
    if (whileWaiting) whileWaiting();
  }
}

}  // namespace quilltag
