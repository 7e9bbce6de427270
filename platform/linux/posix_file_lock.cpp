/*
 * Takes and releases advisory flock locks on an open file without waiting, retrying on EINTR; a
 * lock held elsewhere gives false and leaves reason untouched.
 */
#include <sys/file.h>

#include <cerrno>
#include <cstring>

#include "platform/file_lock.h"

namespace quilltag {

bool TryLockFile(OpenFile& file, LockKind kind, std::string* reason) {
  int operation = (kind == LockKind::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
  for (;;) {
    if (::flock(static_cast<int>(file.Native()), operation) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK && reason != nullptr) *reason = std::strerror(errno);
    return false;
  }
}

void UnlockFile(OpenFile& file) {
  ::flock(static_cast<int>(file.Native()), LOCK_UN);
}

}  // namespace quilltag
