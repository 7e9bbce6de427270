#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace quilltag::testing {

// Scripted input that becomes available at chosen virtual times.
class VirtualSource {
 public:
  virtual ~VirtualSource() = default;
  // The virtual time of the next input not yet available, or infinity.
  virtual double NextEventTime() const = 0;
  // True when input is available now.
  virtual bool Ready() const = 0;
};

// A clock that only moves when the door waits: a two-minute time-out runs in microseconds.
class VirtualClock : public Clock {
 public:
  // The day starts at the given seconds since midnight (10:00:00 by default).
  explicit VirtualClock(double startSecondsSinceMidnight = 36000.0)
      : start_(startSecondsSinceMidnight) {}

  void Watch(VirtualSource* source) { sources_.push_back(source); }

  double Now() const { return now_; }
  void Advance(double seconds) {
    now_ += seconds;
    NoteTimeMoved();
  }
  void SetDate(std::string date) { date_ = std::move(date); }
  // Waits beyond this much virtual time mean the door never stops waiting: the test fails.
  void SetRunawayLimit(double seconds) { runawayLimit_ = seconds; }
  int WaitCount() const { return waits_; }
  // More waits than this mean the door spins (a wait that returns at once, again and again, as a
  // hung-up link's would): the test fails at once instead of running until its time-out.
  void SetWaitLimit(int waits) { waitLimit_ = waits; }

  double SecondsSinceMidnight() override {
    double t = std::fmod(start_ + now_, 86400.0);
    return std::round(t * 100.0) / 100.0;
  }
  double MonotonicSeconds() override { return now_; }
  // The virtual day is 24 December 1996 (whatever SetDate shows), running on past midnight.
  double EpochSeconds() override { return kVirtualDayEpoch + start_ + now_; }
  std::string DateText() override { return date_; }
  std::string TimeText() override;
  void WaitForInput(double maxSeconds) override;
  // Moves time to the next scripted event (a link that starts reading again) or maxSeconds on.
  void WaitForOutput(double maxSeconds) override;
  void Sleep(double seconds) override;

 private:
  static constexpr double kVirtualDayEpoch = 851385600.0;  // 1996-12-24 00:00 UTC
  void CheckRunaway();
  void CheckSpinning() const;

  double start_;
  double now_ = 0;
  double runawayLimit_ = 100000.0;
  int waits_ = 0;
  int waitLimit_ = 2000000;
  std::string date_ = "12-24-1996";
  std::vector<VirtualSource*> sources_;
};

}  // namespace quilltag::testing
