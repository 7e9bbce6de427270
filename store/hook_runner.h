#pragma once

#include <string>

#include "platform/clock.h"
#include "store/hook_config.h"
#include "store/store_folder.h"
#include "store/store_report.h"

namespace quilltag {

// The hook's failures named one by one in the diagnostic log within an hour; the hour's further
// failures are counted and said in one line once it is over, so that a hook that is down (a chat
// service gone, /bin/false) cannot push the sysop's own lines out of the log.
inline constexpr int kHookFailuresNamedAnHour = 5;

// Runs the hook for the runs waiting in the folder's queue (hook_queue.h) without holding up the
// one who asked: returns as soon as a watcher process is on its own (forked twice, so the caller
// is left no child to reap). One watcher at a time runs the queue (it holds QTHOOK.RUN locked); a
// watcher started while another runs leaves the queue to that one and ends at once.
//
// The watcher leaves the door's session and descriptors behind (the caller's link stays the
// door's) and takes the runs one after another, oldest first, until none waits. For each it
// starts the program in a process group of its own, with standard output and error going nowhere,
// writes the JSON to its standard input, waits up to the time-out (on the clock's monotonic
// seconds) and then ends the program's whole process group: at once when the program has ended
// (what it left behind goes with it), or by killing it when the time is up. A program that could
// not be started, ended other than with status 0 or was killed is one line through the report
// (within kHookFailuresNamedAnHour), naming the run.
void StartHookWatcher(const HookConfig& hook, const StoreFolder& folder, Clock& clock,
                      StoreReport& report);

}  // namespace quilltag
