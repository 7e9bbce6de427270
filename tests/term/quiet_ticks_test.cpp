// A headless door sleeps through the seconds nobody sees tick: its waits wake only for a key, the
// idle limit or the tick that uses the time up, and the time left stays exactly what a door that
// woke every second would have counted.

#include <gtest/gtest.h>

#include <string>

#include "door/testing/test_session.h"
#include "session/timer.h"
#include "term/key_input.h"
#include "term/status_line.h"

namespace quilltag {
namespace {

using testing::TestDoor;

// Stands for the sysop's console: on, or never found (headless).
class Console final : public ScreenWatcher {
 public:
  explicit Console(bool on) : on_(on) {}
  bool MayShowScreen() const override { return on_; }

 private:
  bool on_;
};

struct CountdownDoor : TestDoor {
  explicit CountdownDoor(bool console) : console(console) {
    session.local.screenWatcher = &this->console;
    session.local.StatusOn = 1;
    session.caller.UserName = "JOHN SMITH";
    ClearAndStatus(session.output, session.caller, session.ProgramVersion);
  }
  int SecondsLeft() const { return session.caller.MinutesLeft * 60 + session.caller.SecondsLeft; }
  std::string TimeField() const { return Row(25).substr(54, 9); }

  Console console;
};

struct Scenario {
  const char* name;
  int minutes, seconds;  // the time left at the start
  double keyAt;          // the caller's key (none: a large time)
  double busyAfter;      // seconds the door then spends without a poll point
};

class QuietTicks : public ::testing::TestWithParam<Scenario> {};

// The same wait and the same busy stretch after it, with a console and headless: the time left
// agrees to the second, on the status line too; the headless door waited a few times at most.
TEST_P(QuietTicks, CountTheSameAsADoorThatWakesEverySecond) {
  const Scenario& c = GetParam();
  CountdownDoor console(true);
  CountdownDoor headless(false);
  for (CountdownDoor* door : {&console, &headless}) {
    door->StartCountdown(c.minutes, c.seconds);
    door->keyboard.PressAt(c.keyAt, "q");
    EXPECT_EQ(GetKey(door->session.input), "q");
    door->clock.Advance(c.busyAfter);
    PollEvents(door->session);
  }
  EXPECT_EQ(headless.SecondsLeft(), console.SecondsLeft());
  EXPECT_EQ(headless.TimeField(), console.TimeField());
  EXPECT_GE(console.clock.WaitCount(), static_cast<int>(c.keyAt));
  EXPECT_LE(headless.clock.WaitCount(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, QuietTicks,
    ::testing::Values(Scenario{"KeyBetweenTicks", 15, 30, 37.5, 0},
                      Scenario{"KeyOnATick", 15, 30, 37.0, 0},
                      Scenario{"KeyAcrossAMinute", 3, 5, 70.25, 0},
                      Scenario{"KeyJustBeforeTheLastMinute", 1, 30, 30.5, 0},
                      // Of the seconds spent busy after the wait at most one is remembered, as
                      // ever: only the wait's own seconds are slept through.
                      Scenario{"BusyAfterTheWait", 15, 30, 20.5, 3.5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuietTicks, TimeUsedUpEndsTheSessionOnItsSecondAfterOneWait) {
  struct Case {
    int minutes, seconds;
    double endsAt;
  } cases[] = {{1, 30, 31.0}, {1, 0, 1.0}, {2, 0, 61.0}, {0, 20, 1.0}, {2, 45, 106.0}};
  for (const Case& c : cases) {
    CountdownDoor door(false);
    door.Connect();
    door.StartCountdown(c.minutes, c.seconds);
    EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
    EXPECT_DOUBLE_EQ(door.clock.Now(), c.endsAt) << c.minutes << ":" << c.seconds;
    EXPECT_NE(door.link.Sent().find("You're out of time...."), std::string::npos);
    EXPECT_EQ(door.session.caller.MinutesLeft, 0);
    EXPECT_LE(door.clock.WaitCount(), 1);
  }
}

TEST(QuietTicks, IdleLimitEndsTheSessionWithTheTimeLeftExact) {
  CountdownDoor door(false);
  door.Connect();
  door.StartCountdown(10, 0);
  EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
  EXPECT_NEAR(door.clock.Now(), 120.01, 1e-9);
  // The ticks of seconds 1 to 120 all counted.
  EXPECT_EQ(door.SecondsLeft(), 8 * 60);
  EXPECT_LE(door.clock.WaitCount(), 2);
}

TEST(QuietTicks, NoneWhileAConsoleShowsTheStatusLineOrWithNoWatcher) {
  CountdownDoor console(true);
  console.session.caller.MinutesLeft = 15;
  EXPECT_EQ(QuietTicksAhead(console.session.local, console.session.caller), 0);
  TestDoor unwatched;
  unwatched.session.local.StatusOn = 1;
  unwatched.session.caller.MinutesLeft = 15;
  EXPECT_EQ(QuietTicksAhead(unwatched.session.local, unwatched.session.caller), 0);
}

TEST(QuietTicks, BeforeTheStatusLineIsOnEveryTickIsQuiet) {
  CountdownDoor door(false);
  door.session.local.StatusOn = 0;
  door.StartCountdown(0, 5);
  door.keyboard.PressAt(100.5, "q");
  EXPECT_EQ(GetKey(door.session.input), "q");
  // The time only counts while the status line is off, even below a whole minute.
  EXPECT_EQ(door.SecondsLeft(), 5 - 100);
  EXPECT_LE(door.clock.WaitCount(), 3);
}

}  // namespace
}  // namespace quilltag
