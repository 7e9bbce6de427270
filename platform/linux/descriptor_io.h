#pragma once

#include <sys/types.h>

#include <cerrno>

#include "platform/transport.h"

namespace quilltag {

// Runs one non-blocking read or write (again when a signal interrupted it) and says what it did:
// EAGAIN is "nothing now"; end of input, a write that takes nothing and every other error end
// the link (EPIPE, EIO, ECONNRESET, ...).
template <typename Call>
Transfer RunIo(Call call) {
  for (;;) {
    ssize_t n = call();
    if (n > 0) return {static_cast<size_t>(n), false};
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return {};
    return {0, true};
  }
}

}  // namespace quilltag
