#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quilltag {

// The real clock on Windows: local time of day, a monotonic clock, and the door's one wait, which
// blocks in WaitForMultipleObjects on every watched handle (the link's event, the console's
// input, the live wall's notifications) and the next deadline together, so a waiting door uses
// no CPU.
class WindowsClock : public Clock {
 public:
  // Watches a waitable handle: a wait ends when it is signalled. At most 64 in all.
  void Watch(void* handle);
  void Unwatch(void* handle);
  // Run at the start of every wait: the platform flushes the link's output and refreshes the
  // console.
  void SetBeforeWait(std::function<void()> hook) { beforeWait_ = std::move(hook); }

  double SecondsSinceMidnight() override;
  double MonotonicSeconds() override;
  double EpochSeconds() override;
  std::string DateText() override;
  std::string TimeText() override;
  void WaitForInput(double maxSeconds) override;
  void Sleep(double seconds) override;

 private:
  std::vector<void*> watched_;
  std::function<void()> beforeWait_;
};

// Whole milliseconds for a wait, rounded up so that a wait never ends before its time, and
// bounded below INFINITE.
unsigned long WaitMilliseconds(double seconds);

}  // namespace quilltag
