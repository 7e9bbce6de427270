// The timer's poll point reads the clock's tick flag, not the clock: between two moves of the
// time no poll point reads the clock, and a second that has come is still never missed.

#include <gtest/gtest.h>

#include "platform/testing/counting_clock.h"
#include "platform/testing/scripted_keyboard.h"
#include "platform/testing/scripted_link.h"
#include "platform/testing/virtual_clock.h"
#include "session/session.h"
#include "session/timer.h"

namespace quilltag {
namespace {

using testing::CountingClock;

// Each tick the timer runs takes one second off the caller's time, as the door's countdown does.
void CountDown(Session& s) {
  --s.caller.SecondsLeft;
}

struct TickDoor {
  TickDoor() {
    s.caller.SecondsLeft = 600;
    s.timer.handler = CountDown;
    InstallTimer(s.timer, s.clock);
    TimerOn(s.timer, s.clock);
  }
  int Ticks() const { return 600 - s.caller.SecondsLeft; }

  CountingClock clock;
  testing::ScriptedKeyboard keyboard{clock};
  testing::ScriptedLink link{clock};
  Session s{clock, keyboard, link};
};

TEST(TickFlag, RingsOnceItsTimeHasComeAndSettingItLowersIt) {
  testing::VirtualClock clock;
  clock.SetAlarm(2.0);
  EXPECT_FALSE(clock.AlarmRang());
  clock.Advance(1.999);
  EXPECT_FALSE(clock.AlarmRang());
  clock.WaitForInput(0.001);  // a wait moves the time as well as a test's Advance
  EXPECT_TRUE(clock.AlarmRang());
  clock.Advance(10);
  EXPECT_TRUE(clock.AlarmRang());
  clock.SetAlarm(20.0);
  EXPECT_FALSE(clock.AlarmRang());
  uint64_t moves = clock.TimeMoves();
  clock.Sleep(0.5);
  EXPECT_GT(clock.TimeMoves(), moves);
}

TEST(TickFlag, PollPointsBetweenMovesOfTheTimeDoNotReadTheClock) {
  TickDoor door;
  door.clock.Advance(0.5);
  int before = door.clock.reads;
  for (int k = 0; k < 10000; ++k) PollEvents(door.s);
  EXPECT_EQ(door.clock.reads, before);
  EXPECT_EQ(door.Ticks(), 0);
}

TEST(TickFlag, EveryDueSecondStillTicksAtTheFirstPollPoint) {
  TickDoor door;
  struct Step {
    double advance;
    int ticks;  // ticks so far after one poll point
  };
  // Steps that land just short of, exactly on and well past a second; a long gap is one tick.
  for (Step step : {Step{0.999, 0}, {0.001, 1}, {0.5, 1}, {0.5, 2}, {7.25, 3}, {0.75, 4}}) {
    door.clock.Advance(step.advance);
    PollEvents(door.s);
    PollEvents(door.s);
    EXPECT_EQ(door.Ticks(), step.ticks) << "at " << door.clock.Now();
  }
}

TEST(TickFlag, HeldTimerKeepsTheSecondThatCameWhileHeld) {
  TickDoor door;
  TimerOff(door.s.timer);
  InstallTimer(door.s.timer, door.s.clock);  // held again
  door.clock.Advance(3);
  PollEvents(door.s);
  EXPECT_EQ(door.Ticks(), 0);
  TimerOn(door.s.timer, door.s.clock);
  PollEvents(door.s);
  EXPECT_EQ(door.Ticks(), 1);
}

}  // namespace
}  // namespace quilltag
