#pragma once

#include <string>

#include "platform/clock.h"
#include "store/hook_config.h"
#include "store/store_report.h"

namespace quilltag {

// Runs the sysop's hook for one line without holding up the one who asked: returns as soon as a
// watcher process is on its own (forked twice, so the caller is left no child to reap). The
// watcher leaves the door's session and descriptors behind (the caller's link stays the door's),
// starts the program with standard output and error going nowhere, writes json to its standard
// input, waits up to the time-out (on the clock's monotonic seconds), kills it (its whole process
// group) when the time is up, and says through the report, in one line, when the program could not
// be started, ended other than with status 0, or was killed. what names the line in that report.
void StartHook(const HookConfig& hook, const std::string& json, Clock& clock, StoreReport& report,
               const std::string& what);

}  // namespace quilltag
