#include "platform/linux/linux_clock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/linux/signals.h"

namespace quilltag {
namespace {

// A pipe's read end as a watched source that stops being watched when it hangs up.
class PipeSource : public InputSource {
 public:
  PipeSource() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    readFd_ = fds[0];
    writeFd_ = fds[1];
  }
  ~PipeSource() override {
    close(readFd_);
    CloseWriter();
  }
  void Send(const char* bytes) { ASSERT_GT(write(writeFd_, bytes, strlen(bytes)), 0); }
  void CloseWriter() {
    if (writeFd_ >= 0) close(writeFd_);
    writeFd_ = -1;
  }
  int PollFd() const override { return hungUp_ ? -1 : readFd_; }
  bool HasBufferedInput() const override { return buffered_; }
  void OnPollHangup() override {
    hungUp_ = true;
    ++hangups_;
  }
  bool buffered_ = false;
  int hangups_ = 0;

 private:
  int readFd_ = -1, writeFd_ = -1;
  bool hungUp_ = false;
};

TEST(LinuxClock, TimeoutsRoundUpToWholeMilliseconds) {
  struct Case {
    double seconds;
    int ms;
  };
  for (Case c : {Case{0, 0},
                 {-1, 0},
                 {NAN, 0},
                 {1e-7, 1},
                 {0.001, 1},
                 {0.0011, 2},
                 {1.5, 1500},
                 {1e12, 2000000000}}) {
    EXPECT_EQ(PollTimeoutMs(c.seconds), c.ms) << c.seconds;
  }
}

// True when text has the shape of pattern, where 9 stands for any digit.
bool Shaped(const std::string& text, const std::string& pattern) {
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    bool digit = text[i] >= '0' && text[i] <= '9';
    if (pattern[i] == '9' ? !digit : text[i] != pattern[i]) return false;
  }
  return true;
}

TEST(LinuxClock, TextsAndTimeOfDay) {
  LinuxClock clock;
  std::string date = clock.DateText(), time = clock.TimeText();
  EXPECT_TRUE(Shaped(date, "99-99-9999")) << date;
  EXPECT_TRUE(date.substr(0, 2) >= "01" && date.substr(0, 2) <= "12") << date;
  EXPECT_TRUE(Shaped(time, "99:99:99")) << time;
  EXPECT_LE(time, "23:59:59");
  double t = clock.SecondsSinceMidnight();
  EXPECT_GE(t, 0);
  EXPECT_LT(t, 86400);
  EXPECT_DOUBLE_EQ(t, std::round(t * 100) / 100);
  double a = clock.MonotonicSeconds();
  EXPECT_GE(clock.MonotonicSeconds(), a);
}

// The C library's local time of day at a reading of the real-time clock, in the door's
// hundredths of a second.
double LocalTimeOfDay(const timespec& ts) {
  std::tm tm{};
  localtime_r(&ts.tv_sec, &tm);
  long seconds = tm.tm_hour * 3600L + tm.tm_min * 60L + tm.tm_sec;
  return static_cast<double>(seconds * 100 + ts.tv_nsec / 10000000) / 100.0;
}

// The time of day agrees with the C library's local time in zones an hour, half an hour and
// three quarters off UTC, on either side of it and with summer time rules, read twice on one
// clock (the second read uses what the first learned of the zone). The door's reading lies
// between two readings of the same real-time clock taken around it (time() would not do: it
// reads a coarser clock, which can still show the last second just after the next began).
TEST(LinuxClock, TimeOfDayFollowsTheLocalZone) {
  const char* saved = std::getenv("TZ");
  std::string restore = saved != nullptr ? saved : "";
  for (const char* zone :
       {"UTC0", "XST-12:45", "NST+3:30", "EST+5EDT,M3.2.0,M11.1.0", "XDT-13:00XST,J1/0,J365/25"}) {
    setenv("TZ", zone, 1);
    tzset();
    LinuxClock clock;
    for (int read = 0; read < 2; ++read) {
      timespec before{}, after{};
      clock_gettime(CLOCK_REALTIME, &before);
      double t = clock.SecondsSinceMidnight();
      clock_gettime(CLOCK_REALTIME, &after);
      double low = LocalTimeOfDay(before), high = LocalTimeOfDay(after);
      // Midnight may fall between the two readings.
      bool between = low <= high ? t >= low && t <= high : t >= low || t <= high;
      EXPECT_TRUE(between) << zone << ": " << low << " <= " << t << " <= " << high;
    }
  }
  if (saved != nullptr) {
    setenv("TZ", restore.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  tzset();
}

TEST(LinuxClock, WaitWakesForInputAndForItsTimeout) {
  LinuxClock clock;
  PipeSource source;
  int hooks = 0;
  clock.Watch(&source);
  clock.SetBeforeWait([&] { ++hooks; });

  double start = clock.MonotonicSeconds();
  clock.WaitForInput(0.02);  // nothing arrives
  EXPECT_GE(clock.MonotonicSeconds() - start, 0.02);
  EXPECT_EQ(clock.GetStats().pollReady, 0u);

  source.Send("x");
  start = clock.MonotonicSeconds();
  clock.WaitForInput(30);
  EXPECT_LT(clock.MonotonicSeconds() - start, 10);
  EXPECT_EQ(clock.GetStats().pollReady, 1u);

  // Input already buffered in user space: no poll at all.
  source.buffered_ = true;
  clock.WaitForInput(30);
  EXPECT_EQ(clock.GetStats().polls, 2u);
  EXPECT_EQ(hooks, 3);
}

TEST(LinuxClock, HungUpSourceIsReportedOnceAndNotPolledAgain) {
  LinuxClock clock;
  PipeSource source;
  clock.Watch(&source);
  source.CloseWriter();
  for (int i = 0; i < 5; ++i) clock.WaitForInput(0.001);
  EXPECT_EQ(source.hangups_, 1);
  EXPECT_EQ(clock.GetStats().pollReady, 1u);  // the other four waits ran to their time-out
  EXPECT_EQ(clock.GetStats().polls, 5u);
}

TEST(Signals, HandlersSetFlagsAndWakeTheWait) {
  SignalFlags flags;
  LinuxClock clock;
  clock.SetWakeFd(InstallSignalHandlers(flags));

  raise(SIGHUP);
  EXPECT_EQ(flags.hangup, 1);
  EXPECT_EQ(flags.terminate, 0);
  clock.WaitForInput(30);  // the wake-up byte ends the wait at once, and is drained
  EXPECT_EQ(clock.GetStats().pollReady, 1u);
  clock.WaitForInput(0.001);
  EXPECT_EQ(clock.GetStats().pollReady, 1u);

  raise(SIGTERM);
  EXPECT_EQ(flags.terminate, 1);
  flags.terminate = 0;
  raise(SIGINT);
  EXPECT_EQ(flags.terminate, 1);

  // SIGPIPE is ignored: a write to a closed pipe fails instead of ending the program.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  EXPECT_EQ(write(fds[1], "x", 1), -1);
  EXPECT_EQ(errno, EPIPE);
  close(fds[1]);
  RestoreDefaultSignalHandlers();
}

}  // namespace
}  // namespace quilltag
