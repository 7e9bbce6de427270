#include "session/timer.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "door/testing/test_session.h"

namespace quilltag {
namespace {

using testing::TestDoor;

struct TimerDoor : TestDoor {
  TimerDoor() {
    session.caller.MinutesLeft = 10;
    session.caller.SecondsLeft = 30;
  }
  int Ticks() const {
    return (10 * 60 + 30) - (session.caller.MinutesLeft * 60 + session.caller.SecondsLeft);
  }
};

TEST(Timer, TicksOnlyAtPollPointsAndAtMostOneIsRemembered) {
  TimerDoor door;
  InstallTimer(door.session.timer, door.session.clock);
  TimerOn(door.session.timer, door.session.clock);
  door.clock.Advance(0.5);
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 0);
  door.clock.Advance(0.5);
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 1);
  door.clock.Advance(3.5);  // no poll point for three and a half seconds
  PollEvents(door.session);
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 2);
  door.clock.Advance(0.5);  // the one-second grid is kept
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 3);
}

// A tick handler that takes a whole second and passes poll points on the way, as the status
// line's drawing does on a slow link: it counts how deeply ticks nest.
struct SlowTick {
  static inline testing::VirtualClock* clock = nullptr;
  static inline int depth = 0;
  static inline int deepest = 0;
  static inline int runs = 0;
  static void Run(Session& s) {
    ++runs;
    deepest = std::max(deepest, ++depth);
    if (depth == 1) clock->Advance(1.0);  // a nested tick, wrongly started, takes no time
    PollEvents(s);
    RunPollPoint(s);  // the poll point's work itself, whatever PollEvents decides
    --depth;
  }
};

TEST(Timer, APollPointInsideTheTickHandlerStartsNoSecondTick) {
  TimerDoor door;
  SlowTick::clock = &door.clock;
  SlowTick::depth = SlowTick::deepest = SlowTick::runs = 0;
  door.session.timer.handler = SlowTick::Run;
  InstallTimer(door.session.timer, door.session.clock);
  TimerOn(door.session.timer, door.session.clock);
  door.clock.Advance(1.0);
  PollEvents(door.session);
  EXPECT_EQ(SlowTick::runs, 1);
  EXPECT_EQ(SlowTick::deepest, 1);
  EXPECT_FALSE(door.session.timer.InTick);
  // The second that passed inside the handler is remembered and runs at the next poll point.
  PollEvents(door.session);
  EXPECT_EQ(SlowTick::runs, 2);
  EXPECT_EQ(SlowTick::deepest, 1);
}

TEST(Timer, HeldRemembersOneSecondForWhenItIsSwitchedOn) {
  TimerDoor door;
  InstallTimer(door.session.timer, door.session.clock);
  door.clock.Advance(5);
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 0);
  TimerOn(door.session.timer, door.session.clock);
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 1);
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 1);
}

TEST(Timer, OffDiscardsADueTick) {
  TimerDoor door;
  InstallTimer(door.session.timer, door.session.clock);
  TimerOn(door.session.timer, door.session.clock);
  door.clock.Advance(1.5);
  TimerOff(door.session.timer);
  PollEvents(door.session);
  door.clock.Advance(5);
  PollEvents(door.session);
  EXPECT_EQ(door.Ticks(), 0);
}

TEST(Timer, WaitingWakesForTheNextTick) {
  TimerDoor door;
  InstallTimer(door.session.timer, door.session.clock);
  TimerOn(door.session.timer, door.session.clock);
  door.clock.Advance(0.25);
  WaitForInputOrTick(door.session.timer, door.session.clock, door.session.signals, 120);
  EXPECT_DOUBLE_EQ(door.clock.Now(), 1.0);
  door.keyboard.PressAt(1.5, "x");
  PollEvents(door.session);
  WaitForInputOrTick(door.session.timer, door.session.clock, door.session.signals, 120);
  EXPECT_DOUBLE_EQ(door.clock.Now(), 1.5);
}

TEST(Timer, TerminationRequestEndsTheSessionAtAPollPoint) {
  TimerDoor door;
  SignalFlags flags;
  door.session.signals = &flags;
  PollEvents(door.session);
  flags.terminate = 1;
  EXPECT_TRUE(door.EndsSession([&] { PollEvents(door.session); }));
  EXPECT_EQ(door.session.timer.State, TimerState::kOff);
}

}  // namespace
}  // namespace quilltag
