// A caller who stops reading holds the door at its poll points, where the countdown, signals
// and the carrier still end the session on time, and the output held back stays bounded.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <limits>
#include <string>

#include "door/testing/test_session.h"
#include "platform/linux/linux_serial_kit.h"
#include "session/diagnostic_log.h"
#include "session/timer.h"
#include "term/key_input.h"
#include "term/output.h"
#include "tests/wall/wall_test_support.h"

namespace quilltag {
namespace {

constexpr double kNeverReads = std::numeric_limits<double>::infinity();
constexpr size_t kPiece = 8192;
// Far more pieces than a stalled caller may ever have held back for them.
constexpr int kManyPieces = 2000;

// Prints the same piece again and again, as a caller pressing keys that redraw the screen makes
// the door do; true when the session ended before all pieces were out.
// Each test in its own folder, where the diagnostic log is written.
class StalledCaller : public testing::InTempFolder {};

bool PrintsUntilTheSessionEnds(testing::TestDoor& door, size_t* mostWaiting) {
  std::string piece(kPiece, '#');
  return door.EndsSession([&] {
    for (int k = 0; k < kManyPieces; ++k) {
      PrintColor(door.session.output, piece);
      *mostWaiting = std::max(*mostWaiting, door.link.OutputWaiting());
    }
  });
}

TEST_F(StalledCaller, TheCountdownEndsTheSessionWhenItIsDue) {
  testing::TestDoor door;
  door.Connect();
  door.session.local.StatusOn = 1;
  door.link.StopReadingUntil(kNeverReads);
  door.StartCountdown(1, 2);  // 1:01, 1:00, 0:59 and out: due at the third second

  size_t mostWaiting = 0;
  ASSERT_TRUE(PrintsUntilTheSessionEnds(door, &mostWaiting));
  EXPECT_GE(door.clock.Now(), 3.0);
  EXPECT_LT(door.clock.Now(), 4.0);
  EXPECT_LE(mostWaiting, kOutputHighWater + kPiece);
  EXPECT_NE(ReadFile(kDiagnosticLogName).find("out of time"), std::string::npos);
}

TEST_F(StalledCaller, ALostCarrierEndsTheWaitAtOnce) {
  testing::TestDoor door;
  door.Connect();
  door.link.StopReadingUntil(kNeverReads);
  door.link.DropCarrierAt(50.25);

  size_t mostWaiting = 0;
  ASSERT_TRUE(PrintsUntilTheSessionEnds(door, &mostWaiting));
  EXPECT_DOUBLE_EQ(door.clock.Now(), 50.25);
  EXPECT_LE(mostWaiting, kOutputHighWater + kPiece);
  EXPECT_NE(ReadFile(kDiagnosticLogName).find("carrier lost"), std::string::npos);
}

// A socket door whose caller hung up: the read at the key wait finds the socket closed, and the
// session ends then, before any wait (no virtual time passes).
TEST_F(StalledCaller, ASocketFoundClosedByTheReadEndsTheKeyWaitAtOnce) {
  testing::TestDoor door;
  int fds[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  LinuxSerialKit kit;
  kit.SetClock(&door.clock);
  int16_t irq = 0;
  kit.SerialOpen(static_cast<int16_t>(fds[0]), irq, 8, 0, 1, 0, 0, 2);
  Session s(door.clock, door.keyboard, kit);
  s.caller.CommPort = static_cast<int16_t>(fds[0]);
  s.link.SerialWatchCarrier(1);
  ::close(fds[1]);

  EXPECT_TRUE(door.EndsSession([&] { GetKey(s.input); }));
  EXPECT_DOUBLE_EQ(door.clock.Now(), 0.0);
  EXPECT_NE(ReadFile(kDiagnosticLogName).find("carrier lost"), std::string::npos);
}

TEST_F(StalledCaller, TwoMinutesWithoutAByteTakenEndTheSessionAsAStalledCaller) {
  int fds[2] = {-1, -1};
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  testing::VirtualClock clock;
  testing::ScriptedKeyboard keyboard(clock);
  LinuxSerialKit kit;
  kit.SetClock(&clock);
  int16_t irq = 0;
  kit.SerialOpen(static_cast<int16_t>(fds[0]), irq, 8, 0, 1, 0, 0, 2);
  kit.SerialWatchCarrier(1);
  Session s(clock, keyboard, kit);
  s.caller.CommPort = 1;

  std::string piece(kPiece, '#');
  size_t mostWaiting = 0;
  bool ended = false;
  try {
    for (int k = 0; k < kManyPieces; ++k) {
      PrintColor(s.output, piece);
      mostWaiting = std::max(mostWaiting, kit.OutputWaiting());
    }
  } catch (const SessionEnd&) {
    ended = true;
  }
  close(fds[0]);
  close(fds[1]);
  ASSERT_TRUE(ended);
  EXPECT_GE(clock.Now(), LinuxSerialKit::kStallSeconds);
  EXPECT_LT(clock.Now(), LinuxSerialKit::kStallSeconds + 1.5);
  EXPECT_LE(mostWaiting, kOutputHighWater + 2 * kPiece);
  EXPECT_NE(ReadFile(kDiagnosticLogName).find("session ended: stalled caller"), std::string::npos)
      << ReadFile(kDiagnosticLogName);
}

// A clock on which SIGTERM arrives at a chosen moment of a wait for the caller.
class TerminateAtClock : public testing::VirtualClock {
 public:
  TerminateAtClock(SignalFlags& flags, double at) : flags_(flags), at_(at) {}
  void WaitForOutput(double maxSeconds) override {
    VirtualClock::WaitForOutput(std::min(maxSeconds, std::max(0.0, at_ - Now())));
    if (Now() >= at_) flags_.terminate = 1;
  }

 private:
  SignalFlags& flags_;
  double at_;
};

TEST_F(StalledCaller, TerminationSignalEndsTheWaitAtOnce) {
  SignalFlags flags;
  TerminateAtClock clock(flags, 7.5);
  testing::ScriptedKeyboard keyboard(clock);
  testing::ScriptedLink link(clock);
  Session s(clock, keyboard, link);
  s.signals = &flags;
  s.caller.CommPort = 1;
  link.StopReadingUntil(kNeverReads);

  std::string piece(kPiece, '#');
  bool ended = false;
  try {
    for (int k = 0; k < kManyPieces; ++k) PrintColor(s.output, piece);
  } catch (const SessionEnd&) {
    ended = true;
  }
  ASSERT_TRUE(ended);
  EXPECT_DOUBLE_EQ(clock.Now(), 7.5);
  EXPECT_LE(link.OutputWaiting(), kOutputHighWater + kPiece);
  EXPECT_NE(ReadFile(kDiagnosticLogName).find("termination signal"), std::string::npos);
}

TEST_F(StalledCaller, ACallerWhoReadsAgainGetsEverythingInOrder) {
  testing::TestDoor door;
  door.Connect();
  door.session.local.StatusOn = 1;
  door.StartCountdown(30, 30);
  door.link.StopReadingUntil(20);

  std::string text;
  for (int k = 0; k < 40; ++k) text += std::string(kPiece, static_cast<char>('A' + k % 26));
  for (size_t at = 0; at < text.size(); at += kPiece) {
    PrintColor(door.session.output, std::string_view(text).substr(at, kPiece));
  }
  EXPECT_GE(door.clock.Now(), 20.0);
  EXPECT_EQ(door.link.Sent(), text);
  // The countdown went on while the door waited.
  EXPECT_EQ(door.session.caller.MinutesLeft, 30);
  EXPECT_EQ(door.session.caller.SecondsLeft, 10);
  EXPECT_EQ(ReadFile(kDiagnosticLogName), "");
}

}  // namespace
}  // namespace quilltag
