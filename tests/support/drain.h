#pragma once

#include <poll.h>
#include <unistd.h>

#include <string>

namespace quilltag::testing {

// What is readable on fd right now, without waiting.
inline std::string Drain(int fd) {
  std::string got;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got.append(buffer, static_cast<size_t>(n));
  }
  return got;
}

}  // namespace quilltag::testing
