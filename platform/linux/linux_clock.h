#pragma once

#include <ctime>
#include <functional>

#include "platform/clock.h"
#include "platform/input_source.h"
#include "platform/linux/event_loop.h"

namespace quilltag {

// The real clock: local time of day, a monotonic clock, and waits that block in the event loop's
// poll() on the watched input sources, so a waiting door uses no CPU.
class LinuxClock : public Clock {
 public:
  using Stats = EventLoop::Stats;

  void Watch(InputSource* source) { loop_.Watch(source); }
  // Run at the start of every wait: the platform flushes the link's output and refreshes the
  // console.
  void SetBeforeWait(std::function<void()> hook) { loop_.SetBeforeWait(std::move(hook)); }
  // A descriptor that becomes readable when a signal arrives; drained by the wait.
  void SetWakeFd(int fd) { loop_.SetWakeFd(fd); }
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

  const Stats& GetStats() const { return loop_.GetStats(); }

 private:
  double RawMonotonic() const;
  int RealTimeoutMs(double doorSeconds) const;

  EventLoop loop_;
  double scale_ = 1.0;
  double scaleStartMonotonic_ = 0;
  double scaleStartTimeOfDay_ = 0;
  // Local time as UTC plus this many seconds (modulo a day), valid during offsetMinute_.
  time_t offsetMinute_ = -1;
  long offsetSeconds_ = 0;
};

// Whole milliseconds for poll(), rounded up so that a wait never ends before its time (and a
// positive wait never turns into a zero-timeout poll).
int PollTimeoutMs(double seconds);

}  // namespace quilltag
