/*
 * Checks the Windows clock: its date and time texts have the door's fixed shapes, seconds since
 * midnight stay within a day, a wait in seconds becomes milliseconds, and a watched handle ends
 * WaitForInput at once.
 */
#include "platform/windows/windows_clock.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cctype>

namespace quilltag {
namespace {

// Matches text to shape character by character, '9' standing for any digit and every other
// character for itself; "12-24-1996" fits "99-99-9999", "1-24-1996" fails on length.
bool Shaped(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < shape.size(); ++i) {
    bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
    if (shape[i] == '9' ? !digit : text[i] != shape[i]) return false;
  }
  return true;
}

TEST(WindowsClock, TextsHaveTheDoorsShapes) {
  WindowsClock clock;
  EXPECT_TRUE(Shaped(clock.DateText(), "99-99-9999")) << clock.DateText();
  EXPECT_TRUE(Shaped(clock.TimeText(), "99:99:99")) << clock.TimeText();
  double seconds = clock.SecondsSinceMidnight();
  EXPECT_GE(seconds, 0);
  EXPECT_LT(seconds, 86400);
  // Only rules out a clock that reads zero or a time long past.
  EXPECT_GT(clock.EpochSeconds(), 1.7e9);
}

TEST(WindowsClock, WaitMillisecondsRoundUpAndStayBounded) {
  struct Case {
    double seconds;
    unsigned long milliseconds;
  };
  // Zero and negative waits give 0, any positive fraction rounds up (0.0001 gives 1), and a huge
  // wait stops at 2,000,000,000.
  for (const Case& c :
       {Case{0, 0}, Case{-1, 0}, Case{0.0001, 1}, Case{1.5, 1500}, Case{1e12, 2000000000UL}}) {
    EXPECT_EQ(WaitMilliseconds(c.seconds), c.milliseconds) << c.seconds;
  }
}

// A signalled handle ends the wait, however long it may last; the time has moved after it, and
// the platform's step before every wait ran.
TEST(WindowsClock, ASignalledHandleEndsTheWait) {
  WindowsClock clock;
  // A manual-reset event created already signalled, so a wait of a million seconds returns at
  // once.
  HANDLE event = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  clock.Watch(event);
  int before = 0;
  clock.SetBeforeWait([&before] { ++before; });
  uint64_t moves = clock.TimeMoves();
  clock.WaitForInput(1e6);
  EXPECT_EQ(before, 1);
  EXPECT_GT(clock.TimeMoves(), moves);
  clock.Unwatch(event);
  CloseHandle(event);
}

}  // namespace
}  // namespace quilltag
