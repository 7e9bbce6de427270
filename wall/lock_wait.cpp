#include "wall/lock_wait.h"

#include <sys/file.h>

#include <cerrno>

#include "platform/file_io.h"
#include "session/checkpoint.h"
#include "session/timer.h"
#include "term/output.h"

namespace quilltag {

void WaitForLock(Session& s, int fd, int operation, const std::string& path) {
  while (::flock(fd, operation) != 0) {
    if (errno != EINTR) ThrowFileFailure("lock", path);
    if (s.signals != nullptr && (s.signals->terminate != 0 || s.signals->hangup != 0)) {
      PollEvents(s);
      CheckCarrier(s);
    }
  }
}

}  // namespace quilltag
