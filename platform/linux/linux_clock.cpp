#include "platform/linux/linux_clock.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace quilltag {
namespace {

timespec Now(clockid_t id) {
  timespec ts{};
  clock_gettime(id, &ts);
  return ts;
}

std::tm LocalTime(time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

}  // namespace

int PollTimeoutMs(double seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  double ms = std::ceil(seconds * 1000.0);
  return ms >= 2e9 ? 2000000000 : static_cast<int>(ms);
}

// The monotonic clock is read after every wait (for the tick flag) and whenever the flag has
// rung, so it is the coarse one (a few milliseconds of resolution, no system call); waits add
// that resolution so they never wake just before their deadline.
constexpr clockid_t kMonotonic = CLOCK_MONOTONIC_COARSE;
constexpr double kMonotonicSlackSeconds = 0.005;

void LinuxClock::SetTimeScale(double scale) {
  if (!(scale > 0)) return;
  scaleStartMonotonic_ = RawMonotonic();
  scale_ = 1.0;
  scaleStartTimeOfDay_ = SecondsSinceMidnight();
  scale_ = scale;
}

double LinuxClock::RawMonotonic() const {
  timespec ts = Now(kMonotonic);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int LinuxClock::RealTimeoutMs(double doorSeconds) const {
  if (!(doorSeconds > 0)) return 0;
  return PollTimeoutMs(doorSeconds / scale_ + kMonotonicSlackSeconds);
}

double LinuxClock::SecondsSinceMidnight() {
  if (scale_ != 1.0) {
    double t = scaleStartTimeOfDay_ + (RawMonotonic() - scaleStartMonotonic_) * scale_;
    return std::floor(std::fmod(t, 86400.0) * 100.0) / 100.0;
  }
  timespec ts = Now(CLOCK_REALTIME);
  // The offset from UTC to local time changes only on a whole minute, so the time-zone rules are
  // consulted once a minute rather than at every wake-up.
  time_t minute = ts.tv_sec / 60;
  if (minute != offsetMinute_) {
    std::tm tm = LocalTime(ts.tv_sec);
    long dayStart = (tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec);
    offsetSeconds_ = dayStart - static_cast<long>(ts.tv_sec % 86400);
    offsetMinute_ = minute;
  }
  long daySeconds = static_cast<long>((ts.tv_sec % 86400 + offsetSeconds_ + 86400) % 86400);
  long hundredths = ts.tv_nsec / 10000000;
  return static_cast<double>(daySeconds * 100 + hundredths) / 100.0;
}

double LinuxClock::MonotonicSeconds() {
  if (scale_ == 1.0) return RawMonotonic();
  return scaleStartMonotonic_ + (RawMonotonic() - scaleStartMonotonic_) * scale_;
}

double LinuxClock::EpochSeconds() {
  timespec ts = Now(CLOCK_REALTIME);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

std::string LinuxClock::DateText() {
  std::tm tm = LocalTime(Now(CLOCK_REALTIME).tv_sec);
  char text[32];
  std::snprintf(text, sizeof text, "%02d-%02d-%04d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year + 1900);
  return text;
}

std::string LinuxClock::TimeText() {
  timespec ts = Now(CLOCK_REALTIME);
  std::tm tm = LocalTime(ts.tv_sec + (ts.tv_nsec >= 500000000 ? 1 : 0));
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  return text;
}

void LinuxClock::WaitForInput(double maxSeconds) {
  loop_.WaitForInput(RealTimeoutMs(maxSeconds));
  NoteTimeMoved();
}

void LinuxClock::WaitForOutput(double maxSeconds) {
  loop_.WaitForOutput(RealTimeoutMs(maxSeconds));
  NoteTimeMoved();
}

void LinuxClock::Sleep(double seconds) {
  loop_.Sleep(RealTimeoutMs(seconds));
  NoteTimeMoved();
}

}  // namespace quilltag
