#pragma once

#include <ctime>
#include <string>

namespace quilltag {

// The door's clock and its blocking wait.
class Clock {
 public:
  virtual ~Clock() = default;
  // Local time of day in seconds since midnight, with hundredths; wraps to 0 at midnight.
  virtual double SecondsSinceMidnight() = 0;
  // Seconds on a clock that never jumps or wraps; drives the one-second timer event. Asked at
  // every poll point, before every character the local screen renders: it must be cheap, no
  // system call (a coarse clock with millisecond resolution will do).
  virtual double MonotonicSeconds() = 0;
  // Seconds since 1970-01-01 00:00 UTC: a time that several nodes and later runs agree on.
  virtual double EpochSeconds() { return static_cast<double>(std::time(nullptr)); }
  // Today's date as MM-DD-YYYY.
  virtual std::string DateText() = 0;
  // The time of day as HH:MM:SS on the 24-hour clock, seconds rounded to the nearest second.
  virtual std::string TimeText() = 0;
  // Blocks until a watched input source may have input, or maxSeconds have passed.
  virtual void WaitForInput(double maxSeconds) = 0;
  // Blocks until a watched source with output waiting can take more of it (and has taken it), a
  // signal arrives or maxSeconds have passed; input that arrives meanwhile does not end it.
  virtual void WaitForOutput(double maxSeconds) { WaitForInput(maxSeconds); }
  // Blocks for the given seconds, whatever input arrives.
  virtual void Sleep(double seconds) = 0;
};

}  // namespace quilltag
