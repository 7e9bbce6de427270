#include "platform/linux/linux_clock.h"

#include <poll.h>
#include <unistd.h>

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

// The monotonic clock is read before every character shown, so it is the coarse one (a few
// milliseconds of resolution, no system call); waits add that resolution so they never wake
// just before their deadline.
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
  std::tm tm = LocalTime(ts.tv_sec);
  long hundredths = ts.tv_nsec / 10000000;
  long total = (tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec) * 100 + hundredths;
  return static_cast<double>(total) / 100.0;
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

void LinuxClock::DrainWakeFd() {
  char buffer[64];
  while (read(wakeFd_, buffer, sizeof buffer) > 0) {
  }
}

void LinuxClock::WaitForInput(double maxSeconds) {
  ++stats_.waits;
  if (beforeWait_) beforeWait_();
  for (InputSource* source : sources_) {
    if (source->HasBufferedInput()) return;
  }
  PollSources(maxSeconds, true);
}

void LinuxClock::WaitForOutput(double maxSeconds) {
  ++stats_.waits;
  if (beforeWait_) beforeWait_();
  PollSources(maxSeconds, false);
}

// One poll over the sources: readable descriptors when waiting for input, and in any case the
// descriptors of sources whose output waits, which are written to as soon as they take more.
void LinuxClock::PollSources(double maxSeconds, bool forInput) {
  struct Watched {
    InputSource* source;
    bool writing;
  };
  std::vector<pollfd> fds;
  std::vector<Watched> owners;
  fds.reserve(2 * sources_.size() + 1);
  for (InputSource* source : sources_) {
    int fd = forInput ? source->PollFd() : -1;
    if (fd >= 0) {
      fds.push_back({fd, POLLIN, 0});
      owners.push_back({source, false});
    }
    int outFd = source->PollOutFd();
    if (outFd >= 0) {
      fds.push_back({outFd, POLLOUT, 0});
      owners.push_back({source, true});
    }
  }
  if (wakeFd_ >= 0) fds.push_back({wakeFd_, POLLIN, 0});

  ++stats_.polls;
  int ready = poll(fds.data(), fds.size(), RealTimeoutMs(maxSeconds));
  if (ready <= 0) return;  // time-out, or EINTR: a signal arrived
  ++stats_.pollReady;
  for (size_t i = 0; i < owners.size(); ++i) {
    if ((fds[i].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && !owners[i].writing) {
      ++stats_.hangups;
      owners[i].source->OnPollHangup();
    } else if ((fds[i].revents & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0 &&
               owners[i].writing) {
      // The write finds out what the error or hang-up was.
      owners[i].source->OnPollWritable();
    } else if ((fds[i].revents & POLLIN) != 0 && !owners[i].writing) {
      owners[i].source->OnPollReadable();
    }
  }
  if (wakeFd_ >= 0 && fds.back().revents != 0) DrainWakeFd();
}

void LinuxClock::Sleep(double seconds) {
  ++stats_.waits;
  if (beforeWait_) beforeWait_();
  if (!(seconds > 0)) return;
  ++stats_.polls;
  // Ends early only for a signal, so that a termination request is seen at once.
  poll(nullptr, 0, RealTimeoutMs(seconds));
}

}  // namespace quilltag
