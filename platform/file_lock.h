#pragma once

#include "platform/file_system.h"

namespace quilltag {

// A lock on a whole open file, between processes (and between two opens in one process): many
// shared holders or one exclusive holder. Released when unlocked or when the file is closed.
enum class LockKind { Shared, Exclusive };

// Takes the lock without waiting: false when another holder stands in the way (or the system
// refused, reason in reason).
bool TryLockFile(OpenFile& file, LockKind kind, std::string* reason = nullptr);

// Lets the lock go.
void UnlockFile(OpenFile& file);

}  // namespace quilltag
