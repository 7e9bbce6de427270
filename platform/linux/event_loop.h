#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/input_source.h"

namespace quilltag {

// The door's one wait: a poll() over the watched sources (readable input, room for output that
// waits) and the signal wake-up descriptor, with the before-wait hook run first. Every blocking
// wait of the door comes through here.
class EventLoop {
 public:
  // Counters for tests and measurements.
  struct Stats {
    uint64_t waits = 0;      // waits asked for
    uint64_t polls = 0;      // poll() calls made by them
    uint64_t pollReady = 0;  // polls that reported a descriptor ready
    uint64_t hangups = 0;    // descriptors reported hung up
  };

  void Watch(InputSource* source) { sources_.push_back(source); }
  // Run at the start of every wait (the link's output is written, the console redrawn).
  void SetBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }
  // A descriptor that becomes readable when a signal arrives; drained by the wait.
  void SetWakeFd(int fd) { wakeFd_ = fd; }

  // Blocks until a source may have input, a source's waiting output has gone out, a signal
  // arrives or timeoutMs have passed. Returns at once when input is already buffered.
  void WaitForInput(int timeoutMs);
  // The same, except that input does not end the wait.
  void WaitForOutput(int timeoutMs);
  // Blocks for timeoutMs whatever arrives; only a signal ends it early.
  void Sleep(int timeoutMs);

  const Stats& GetStats() const { return stats_; }

 private:
  void PollSources(int timeoutMs, bool forInput);
  void DrainWakeFd();

  std::vector<InputSource*> sources_;
  std::function<void()> beforeWait_;
  int wakeFd_ = -1;
  Stats stats_;
};

}  // namespace quilltag
