#pragma once

#include <cstdint>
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
  // every wait and whenever the tick flag has rung: it should be cheap, no system call (a
  // coarse clock with millisecond resolution will do).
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

  // Time moving on, as a routine between waits needs to know it: a count bumped whenever the
  // door's time moves (after every wait, and when a test moves a virtual clock). While it stays
  // the same a limit measured in seconds cannot have been reached that was not reached before.
  uint64_t TimeMoves() const { return timeMoves_; }

  // The tick flag: raised once the alarm's time (on MonotonicSeconds) has come, as seen when the
  // time last moved. Reading it is one load, so a poll point can ask it before every character
  // instead of reading the clock. Setting an alarm lowers the flag.
  bool AlarmRang() const { return alarmRang_; }
  void SetAlarm(double monotonicSeconds) {
    alarmAt_ = monotonicSeconds;
    alarmRang_ = false;
  }

 protected:
  // A clock calls this whenever its time has moved on.
  void NoteTimeMoved() {
    ++timeMoves_;
    if (!alarmRang_ && MonotonicSeconds() >= alarmAt_) alarmRang_ = true;
  }

 private:
  uint64_t timeMoves_ = 1;
  double alarmAt_ = 1e300;
  bool alarmRang_ = false;
};

}  // namespace quilltag
