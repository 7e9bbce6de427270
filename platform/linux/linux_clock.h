#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/clock.h"
#include "platform/input_source.h"

namespace quilltag {

// The real clock: local time of day, a monotonic clock and a wait that blocks in poll() on the
// watched input sources, so a waiting door uses no CPU.
class LinuxClock : public Clock {
 public:
  // Counters for tests and measurements.
  struct Stats {
    uint64_t waits = 0;      // WaitForInput and Sleep calls
    uint64_t polls = 0;      // poll() calls made by them
    uint64_t pollReady = 0;  // polls that reported a descriptor ready
    uint64_t hangups = 0;    // descriptors reported hung up
  };

  void Watch(InputSource* source) { sources_.push_back(source); }
  // Run at the start of every wait: main refreshes the console and flushes the link's output.
  void SetBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }
  // A descriptor that becomes readable when a signal arrives; drained by the wait.
  void SetWakeFd(int fd) { wakeFd_ = fd; }

  double SecondsSinceMidnight() override;
  double MonotonicSeconds() override;
  std::string DateText() override;
  std::string TimeText() override;
  void WaitForInput(double maxSeconds) override;
  void Sleep(double seconds) override;

  const Stats& GetStats() const { return stats_; }

 private:
  void DrainWakeFd();

  std::vector<InputSource*> sources_;
  std::function<void()> beforeWait_;
  int wakeFd_ = -1;
  Stats stats_;
};

// Whole milliseconds for poll(), rounded up so that a wait never ends before its time (and a
// positive wait never turns into a zero-timeout poll).
int PollTimeoutMs(double seconds);

}  // namespace quilltag
