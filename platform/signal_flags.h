#pragma once

#include <csignal>

namespace quilltag {

// Requests that arrive by signal, seen at the next poll point or carrier query.
struct SignalFlags {
  volatile std::sig_atomic_t terminate = 0;  // SIGTERM: end the session through ExitDoor
  volatile std::sig_atomic_t hangup = 0;     // SIGHUP: the caller's carrier is lost
};

}  // namespace quilltag
