#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "store/hook_queue_text.h"
#include "store/lock_wait.h"
#include "store/store_folder.h"

namespace quilltag {

// The runs of the hook that wait their turn, in the door folder, in the order the lines came to
// stand on their walls: appended under the wall's lock, taken by one watcher at a time (see
// hook_runner.h).
inline constexpr const char* kHookQueueName = "QTHOOK.DAT";
// Held locked by the watcher that runs the queue; holds the hour's count of failures said.
inline constexpr const char* kHookWatcherName = "QTHOOK.RUN";

// Runs that may wait at once: more than a day's lines of a busy network, so only a hook that
// cannot keep up for a long time fills it. Runs that come to a full queue are not run.
inline constexpr size_t kMostWaitingHookRuns = 500;
// The queue file is never read past this: a bigger one was not written by the door.
inline constexpr size_t kHookQueueCap = 4 * 1024 * 1024;

// Appends the runs in their order, as many as the queue has room for; returns how many found it
// full (the last ones). Waits for the queue's lock as whileWaiting says. Throws DoorFailure naming
// the file.
size_t QueueHookRuns(const StoreFolder& folder, const std::vector<HookRun>& runs,
                     const LockWaitHook& whileWaiting);

// Takes every waiting run, oldest first, leaving the queue empty. Throws DoorFailure.
std::vector<HookRun> TakeWaitingHookRuns(const StoreFolder& folder);

// Whether any run waits (false also when the queue cannot be read).
bool HookRunsWait(const StoreFolder& folder);

}  // namespace quilltag
