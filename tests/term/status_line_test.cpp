#include "term/status_line.h"

#include <gtest/gtest.h>

#include <array>

#include "door/testing/test_session.h"
#include "session/timer.h"
#include "term/output.h"

namespace quilltag {
namespace {

using testing::TestDoor;

struct StatusDoor : TestDoor {
  StatusDoor() {
    session.local.StatusOn = 1;
    session.caller.UserName = "JOHN SMITH";
    session.caller.MinutesLeft = 14;
    session.caller.SecondsLeft = 5;
  }
  void StartTimer() {
    InstallTimer(session.timer, session.clock);
    TimerOn(session.timer, session.clock);
  }
  // Runs one second of the countdown.
  void OneTick() {
    clock.Advance(1.0);
    PollEvents(session);
  }
  std::string TimeField() { return Row(25).substr(54, 9); }
};

TEST(StatusLine, DrawnInItsColoursAfterEveryClear) {
  StatusDoor door;
  ClearAndStatus(door.session.output, door.session.caller, door.session.ProgramVersion);
  EXPECT_EQ(door.link.Sent(), "\x1b[2J\x1b[1;1H");
  EXPECT_EQ(door.Row(25),
            "\xdb\xb2\xb1\xb0 QuillTag 1.0b   \xb3 JOHN SMITH             \xb3 Mins: 14:05    "
            " \xb3 By Orin T.\xb0\xb1\xb2\xdb");
  struct Span {
    int from, to, fore;
  } spans[] = {{1, 5, 15},  {6, 21, 1},  {22, 23, 0}, {24, 45, 1}, {46, 48, 0},
               {49, 63, 1}, {64, 66, 0}, {67, 76, 4}, {77, 80, 15}};
  for (const Span& span : spans) {
    for (int col = span.from; col <= span.to; ++col) {
      EXPECT_EQ(door.session.local.screen.At(25, col).fore, span.fore) << col;
      EXPECT_EQ(door.session.local.screen.At(25, col).back, 3) << col;
    }
  }
  EXPECT_EQ(door.session.local.screen.Row(), 1);
  EXPECT_EQ(door.session.local.screen.Col(), 1);
  EXPECT_EQ(door.session.local.screen.Fore(), 7);
  EXPECT_EQ(door.session.local.screen.Back(), 0);
}

TEST(StatusLine, UserNameIsCutOrPaddedTo22) {
  for (std::string name : {std::string(22, 'N'), std::string(30, 'L'), std::string()}) {
    StatusDoor door;
    door.session.caller.UserName = name;
    ClearAndStatus(door.session.output, door.session.caller, door.session.ProgramVersion);
    EXPECT_EQ(door.Row(25).substr(23, 22), PadRight(name, 22));
    EXPECT_EQ(door.Row(25)[45], ' ');
  }
}

// Backdrops often start with ESC[2J: the status row keeps every cell, and the next tick changes
// only the time. Before the status line is on, the same clear takes row 25 with it.
TEST(StatusLine, BackdropThatClearsTheScreenLeavesItWhole) {
  StatusDoor door;
  door.StartTimer();
  ClearAndStatus(door.session.output, door.session.caller, door.session.ProgramVersion);
  std::array<Cell, ScreenModel::kCols> before;
  for (int col = 1; col <= ScreenModel::kCols; ++col)
    before[col - 1] = door.session.local.screen.At(25, col);
  PrintColor(door.session.output, "`3text\x1b[0;44m\x1b[2J\x1b[1;1HART");
  EXPECT_EQ(door.RowText(1), "ART");
  EXPECT_EQ(door.session.local.screen.At(2, 1), (Cell{' ', 7, 1}));
  for (int col = 1; col <= ScreenModel::kCols; ++col) {
    EXPECT_EQ(door.session.local.screen.At(25, col), before[col - 1]) << col;
  }
  std::string drawn;
  for (const Cell& cell : before) drawn += static_cast<char>(cell.ch);
  door.OneTick();
  std::string now = door.Row(25);
  EXPECT_EQ(now.substr(54, 9), "14:04    ");
  EXPECT_EQ(now.replace(54, 9, "14:05    "), drawn);

  StatusDoor off;
  off.session.local.StatusOn = 0;
  off.session.local.screen.MoveTo(25, 1);
  off.session.local.screen.WriteRaw("old");
  PrintColor(off.session.output, "\x1b[2J");
  EXPECT_EQ(off.RowText(25), "");
}

TEST(StatusLine, BeforeItIsOnOnlyTheScreensAreCleared) {
  StatusDoor door;
  door.session.local.StatusOn = 0;
  PrintColor(door.session.output, "junk");
  ClearAndStatus(door.session.output, door.session.caller, door.session.ProgramVersion);
  EXPECT_EQ(door.link.Sent(), "junk\x1b[2J");
  EXPECT_EQ(door.RowText(25), "");
  EXPECT_EQ(door.RowText(1), "");
}

TEST(TimeTick, CountsDownAndShowsTheTime) {
  struct Case {
    int minutes, seconds;
    const char* shown;
  } cases[] = {
      {5, 0, "4:59     "}, {7, 10, "7:09     "}, {14, 5, "14:04    "}, {120, 31, "120:30   "}};
  for (const Case& c : cases) {
    StatusDoor door;
    door.session.caller.MinutesLeft = c.minutes;
    door.session.caller.SecondsLeft = c.seconds;
    ClearAndStatus(door.session.output, door.session.caller, door.session.ProgramVersion);
    door.StartTimer();
    door.OneTick();
    EXPECT_EQ(door.TimeField(), c.shown);
  }
}

TEST(TimeTick, RestoresCursorAndColours) {
  StatusDoor door;
  ClearAndStatus(door.session.output, door.session.caller, door.session.ProgramVersion);
  SetColor(door.session.output, 14, 1, 0);
  GotoXY(door.session.output, 40, 12);
  door.StartTimer();
  door.OneTick();
  EXPECT_EQ(door.session.local.screen.Row(), 12);
  EXPECT_EQ(door.session.local.screen.Col(), 40);
  EXPECT_EQ(door.session.local.screen.Fore(), 14);
  EXPECT_EQ(door.session.local.screen.Back(), 1);
  EXPECT_EQ(door.session.local.screen.At(25, 55).fore, 1);
  EXPECT_EQ(door.session.local.screen.At(25, 55).back, 3);
}

TEST(TimeTick, TimeRunsOutAtTheTickThatReachesNoWholeMinute) {
  StatusDoor door;
  door.session.caller.MinutesLeft = 2;
  door.session.caller.SecondsLeft = 0;
  ClearAndStatus(door.session.output, door.session.caller, door.session.ProgramVersion);
  door.StartTimer();
  door.OneTick();
  EXPECT_EQ(door.TimeField(), "1:59     ");
  for (int i = 0; i < 59; ++i) door.OneTick();
  EXPECT_EQ(door.TimeField(), "1:00     ");
  door.link.ClearSent();
  EXPECT_TRUE(door.EndsSession([&] { door.OneTick(); }));
  EXPECT_EQ(door.link.Sent(),
            "\x1b[1;37;40m\r\n\r\n\x1b[1;33;40mYou're out of time....\r\n"
            "\x1b[2J\x1b[1;1H");
  EXPECT_EQ(door.TimeField(), "0:59     ");
}

TEST(TimeTick, FifteenMinutesLastExactly871Ticks) {
  StatusDoor door;
  door.session.caller.MinutesLeft = 15;
  door.session.caller.SecondsLeft = 30;
  door.StartTimer();
  int ticks = 0;
  EXPECT_TRUE(door.EndsSession([&] {
    for (;;) {
      ++ticks;
      door.OneTick();
    }
  }));
  EXPECT_EQ(ticks, 871);
}

TEST(TimeTick, BeforeTheStatusLineIsOnTheTimeOnlyCounts) {
  StatusDoor door;
  door.session.local.StatusOn = 0;
  door.session.caller.MinutesLeft = 0;
  door.session.caller.SecondsLeft = 2;
  door.StartTimer();
  for (int i = 0; i < 5; ++i) door.OneTick();
  EXPECT_EQ(door.session.caller.MinutesLeft, -1);
  EXPECT_EQ(door.session.caller.SecondsLeft, 57);
  EXPECT_EQ(door.RowText(25), "");
  EXPECT_EQ(door.link.Sent(), "");
}

TEST(EndSession, ClearsBothScreensThenExits) {
  StatusDoor door;
  door.Connect();
  PrintColor(door.session.output, "text");
  door.link.ClearSent();
  EXPECT_TRUE(door.EndsSession(
      [&] { EndSession(door.session.output, door.session.caller, door.session.ProgramVersion); }));
  EXPECT_EQ(door.link.Sent(), "\x1b[2J\x1b[1;1H");
  EXPECT_EQ(door.RowText(1), "");
  EXPECT_NE(door.RowText(25), "");
  EXPECT_EQ(door.link.Closes(), 1);
}

}  // namespace
}  // namespace quilltag
