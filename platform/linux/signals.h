#pragma once

#include "platform/signal_flags.h"

namespace quilltag {

// SIGHUP sets flags.hangup (the caller's carrier is lost), SIGTERM and SIGINT set
// flags.terminate (the session ends through ExitDoor at the next poll point), SIGPIPE is ignored
// (a failed write is a lost carrier). The handlers only set the flags and write one byte to a
// wake-up pipe; the returned descriptor is its read end, for the clock's wait to watch so that a
// signal ends the wait at once (LinuxClock::SetWakeFd). Interrupted system calls are not
// restarted. Installing again replaces the flags the handlers set.
int InstallSignalHandlers(SignalFlags& flags);

// Puts the default handlers back (for tests).
void RestoreDefaultSignalHandlers();

}  // namespace quilltag
