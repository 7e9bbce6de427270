#pragma once

#include "platform/testing/virtual_clock.h"

namespace quilltag::testing {

// A virtual clock that counts how often the monotonic clock is read, for tests of what may be
// asked before every character without reading the clock.
class CountingClock : public VirtualClock {
 public:
  double MonotonicSeconds() override {
    ++reads;
    return VirtualClock::MonotonicSeconds();
  }
  int reads = 0;
};

}  // namespace quilltag::testing
