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
  // Makes the door's time run this many times faster than real time (the end-to-end tests
  // use it so that the idle limit and the countdown take seconds). 1 is real time.
  void SetTimeScale(double scale);

  double SecondsSinceMidnight() override;
  double MonotonicSeconds() override;
  double EpochSeconds() override;
  std::string DateText() override;
  std::string TimeText() override;
  void WaitForInput(double maxSeconds) override;
  void WaitForOutput(double maxSeconds) override;
  void Sleep(double seconds) override;

  const Stats& GetStats() const { return stats_; }

 private:
  void DrainWakeFd();
  void PollSources(double maxSeconds, bool forInput);
  double RawMonotonic() const;
  int RealTimeoutMs(double doorSeconds) const;

  std::vector<InputSource*> sources_;
  std::function<void()> beforeWait_;
  int wakeFd_ = -1;
  Stats stats_;
  double scale_ = 1.0;
  double scaleStartMonotonic_ = 0;
  double scaleStartTimeOfDay_ = 0;
};

// Whole milliseconds for poll(), rounded up so that a wait never ends before its time (and a
// positive wait never turns into a zero-timeout poll).
int PollTimeoutMs(double seconds);

}  // namespace quilltag
