#include "session/error_trap.h"

#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "door/testing/test_session.h"
#include "platform/failure.h"
#include "session/exit.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

using testing::TestDoor;

TEST(ErrorTrap, ShowsTheNoticeWaitsTwoSecondsAndExits) {
  TestDoor door;
  door.Connect();
  door.session.ErrContext = "Where's DOOR.SYS Door file?";
  bool ended = door.EndsSession(
      [&] { RunTrapped(door.session, [&] { throw DoorFailure("File not found"); }); });
  EXPECT_TRUE(ended);
  EXPECT_EQ(door.RowText(1), "Error Encountered:");
  EXPECT_EQ(door.RowText(2), "Possible: Where's DOOR.SYS Door file?");
  EXPECT_NEAR(door.clock.Now(), 2.0, 0.06);
  EXPECT_EQ(door.link.Sent(), "");
  EXPECT_EQ(door.link.Closes(), 1);
}

TEST(ErrorTrap, EmptyContextShowsNothingAfterPossible) {
  TestDoor door;
  EXPECT_TRUE(door.EndsSession(
      [&] { RunTrapped(door.session, [] { throw DoorFailure("Disk write-protected"); }); }));
  EXPECT_EQ(door.RowText(2), "Possible:");
  EXPECT_EQ(door.link.Closes(), 0);
}

TEST(ErrorTrap, NoticeLinesScrollAboveTheStatusLine) {
  TestDoor door;
  door.session.local.screen.MoveTo(25, 1);
  door.session.local.screen.WriteRaw("STATUS");
  door.session.local.screen.MoveTo(24, 1);
  EXPECT_TRUE(door.EndsSession([&] { RunTrapped(door.session, [] { throw DoorFailure("x"); }); }));
  EXPECT_EQ(door.RowText(22), "Error Encountered:");
  EXPECT_EQ(door.RowText(23), "Possible:");
  EXPECT_EQ(door.session.local.screen.Row(), 24);
  EXPECT_EQ(door.RowText(25), "STATUS");
}

TEST(ErrorTrap, TheCountdownGoesOnDuringThePause) {
  TestDoor door;
  door.StartCountdown(5, 0);
  EXPECT_TRUE(door.EndsSession([&] { RunTrapped(door.session, [] { throw DoorFailure("x"); }); }));
  EXPECT_EQ(door.session.caller.SecondsLeft, 58);
}

// A link whose release fails with something other than a door failure (out of memory, a fault of
// the door's own code).
class LinkFailingOnClose : public testing::ScriptedLink {
 public:
  using ScriptedLink::ScriptedLink;
  void SerialClose() override { throw std::length_error("basic_string::_M_create"); }
};

TEST(ErrorTrap, AnyFailureInsideTheTrapEndsInTheFatalTrap) {
  testing::VirtualClock clock(36000.0);
  testing::ScriptedKeyboard keyboard(clock);
  LinkFailingOnClose link(clock);
  Session s(clock, keyboard, link);
  s.caller.CommPort = 1;
  EXPECT_THROW(RunTrapped(s, [] { throw DoorFailure("x"); }), ImmediateExit);
  std::array<char, ScreenModel::kCols> row;
  EXPECT_EQ(TrimTrailingBlanks(s.local.screen.RowBytes(3, row)), "Sysop: Fatal Error encountered!");
  EXPECT_NEAR(clock.Now(), 5.0, 0.1);  // the trap's two seconds, then the fatal trap's three
}

TEST(Delay, EndsAtMidnightWhenTheClockWraps) {
  testing::VirtualClock clock(86399.0);
  testing::ScriptedKeyboard keyboard(clock);
  testing::ScriptedLink link(clock);
  Session s(clock, keyboard, link);
  Delay(s, 2);
  EXPECT_NEAR(clock.Now(), 1.0, 0.02);
}

TEST(FatalTrap, EndsAtOnceWithoutExitDoor) {
  TestDoor door;
  door.Connect();
  EXPECT_THROW(FatalTrap(door.session), ImmediateExit);
  EXPECT_EQ(door.RowText(1), "Sysop: Fatal Error encountered!");
  EXPECT_NEAR(door.clock.Now(), 3.0, 0.06);
  EXPECT_EQ(door.link.Closes(), 0);
}

}  // namespace
}  // namespace quilltag
