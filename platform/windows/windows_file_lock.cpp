#include <windows.h>

#include "platform/file_lock.h"
#include "platform/windows/wide_text.h"

namespace quilltag {

// The lock covers every byte a file can have, so that it stands for the whole file as a lock of
// the whole file does on Linux.
bool TryLockFile(OpenFile& file, LockKind kind, std::string* reason) {
  OVERLAPPED from{};
  DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
  if (kind == LockKind::Exclusive) flags |= LOCKFILE_EXCLUSIVE_LOCK;
  if (LockFileEx(reinterpret_cast<HANDLE>(file.Native()), flags, 0, MAXDWORD, MAXDWORD, &from)) {
    return true;
  }
  DWORD error = GetLastError();
  if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING && reason != nullptr) {
    *reason = SystemMessage(error);
  }
  return false;
}

void UnlockFile(OpenFile& file) {
  OVERLAPPED from{};
  UnlockFileEx(reinterpret_cast<HANDLE>(file.Native()), 0, MAXDWORD, MAXDWORD, &from);
}

}  // namespace quilltag
