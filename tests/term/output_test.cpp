#include "term/output.h"

#include <gtest/gtest.h>

#include "door/testing/test_session.h"

namespace quilltag {
namespace {

using testing::TestDoor;

std::string Esc(const std::string& rest) {
  return "\x1b" + rest;
}

TEST(PrintColor, ConvertsColourCodes) {
  struct Case {
    std::string text;
    std::string sent;
  } cases[] = {
      {"`%Hi", Esc("[1;37;40mHi")},
      {"`1`2", Esc("[0;34;40m") + Esc("[0;32;40m")},
      {"`x", Esc("[0;37;40m")},
      {"``5", Esc("[0;37;40m") + "5"},
      {"`0", Esc("[1;32;40m")},
      {"`8`9`!`@`#`$", Esc("[1;30;40m") + Esc("[1;34;40m") + Esc("[1;36;40m") + Esc("[1;31;40m") +
                           Esc("[1;35;40m") + Esc("[1;33;40m")},
      {"`3`4`5`6`7", Esc("[0;36;40m") + Esc("[0;31;40m") + Esc("[0;35;40m") + Esc("[0;33;40m") +
                         Esc("[0;37;40m")},
      {"word`", "word"},
      {"`", "`"},
      {"`1`", Esc("[0;34;40m")},
      {"", ""},
      {"plain\n\b" + Esc("[5A"), "plain\n\b" + Esc("[5A")},
  };
  for (const Case& c : cases) {
    TestDoor door;
    PrintColor(door.session.output, c.text);
    EXPECT_EQ(door.link.Sent(), c.sent) << c.text;
  }
}

TEST(PrintColor, LocalScreenShowsTheSameColours) {
  TestDoor door;
  PrintColor(door.session.output, "`%Hi`4x");
  const ScreenModel& screen = door.session.local.screen;
  EXPECT_EQ(screen.At(1, 1), (Cell{'H', 15, 0}));
  EXPECT_EQ(screen.At(1, 2), (Cell{'i', 15, 0}));
  EXPECT_EQ(screen.At(1, 3), (Cell{'x', 4, 0}));
  EXPECT_EQ(door.session.local.CurFore, 4);
  EXPECT_EQ(door.session.output.LastColor, Esc("[0;31;40m"));
}

TEST(PrintColor, EmptyTextChangesNothing) {
  TestDoor door;
  uint64_t before = door.session.local.screen.Generation();
  PrintColor(door.session.output, "");
  EXPECT_EQ(door.link.Sent(), "");
  EXPECT_EQ(door.session.local.screen.Generation(), before);
}

TEST(SetColor, BuildsTheTenByteSequence) {
  struct Case {
    int fore, back;
    const char* sequence;
  } cases[] = {
      {0, 0, "[0;30;40m"},  {1, 1, "[0;34;44m"},   {2, 2, "[0;32;42m"},  {3, 3, "[0;36;46m"},
      {4, 4, "[0;31;41m"},  {5, 5, "[0;35;45m"},   {6, 6, "[0;33;43m"},  {7, 7, "[0;37;47m"},
      {8, 8, "[1;30;40m"},  {9, 0, "[1;34;40m"},   {10, 0, "[1;32;40m"}, {11, 0, "[1;36;40m"},
      {12, 0, "[1;31;40m"}, {13, 0, "[1;35;40m"},  {14, 0, "[1;33;40m"}, {15, 15, "[1;37;40m"},
      {16, 9, "[0;30;40m"}, {-1, -1, "[0;30;40m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ColorSequence(c.fore, c.back), Esc(c.sequence)) << c.fore << "," << c.back;
    EXPECT_EQ(ColorSequence(c.fore, c.back).size(), 10u);
  }
  TestDoor door;
  SetColor(door.session.output, 8, 0, 0);
  EXPECT_EQ(door.link.Sent(), Esc("[1;30;40m"));
  SetColor(door.session.output, 16, 9, 1);
  EXPECT_EQ(door.link.Sent(), Esc("[1;30;40m"));
  EXPECT_EQ(door.session.output.LastColor, Esc("[0;30;40m"));
}

TEST(SetColor, EveryColourReachesTheLocalScreenExactly) {
  for (int fore = 0; fore < 16; ++fore) {
    for (int back = 0; back < 8; ++back) {
      TestDoor door;
      SetColor(door.session.output, fore, back, 0);
      EXPECT_EQ(door.session.local.screen.Fore(), fore);
      EXPECT_EQ(door.session.local.screen.Back(), back);
      EXPECT_EQ(door.session.local.CurFore, fore);
      EXPECT_EQ(door.session.local.CurBack, back);
    }
  }
}

TEST(GotoXY, SendsPositionsOnTheCallersScreenOnly) {
  TestDoor door;
  GotoXY(door.session.output, 80, 24);
  EXPECT_EQ(door.link.Sent(), Esc("[24;80H"));
  EXPECT_EQ(door.session.local.screen.Row(), 24);
  EXPECT_EQ(door.session.local.screen.Col(), 80);
  door.link.ClearSent();
  GotoXY(door.session.output, 1, 25);
  GotoXY(door.session.output, 0, 5);
  GotoXY(door.session.output, 81, 1);
  EXPECT_EQ(door.link.Sent(), "");
  GotoXY(door.session.output, 12, 5);
  EXPECT_EQ(door.link.Sent(), Esc("[5;12H"));
}

TEST(InputField, PaintsWhiteOnBlueAndReturnsToItsStart) {
  TestDoor door;
  GotoXY(door.session.output, 10, 3);
  door.link.ClearSent();
  InputField(door.session.output, 3);
  EXPECT_EQ(door.link.Sent(), Esc("[1;37;44m") + "   \b\b\b");
  EXPECT_EQ(door.session.local.screen.At(3, 12), (Cell{' ', 15, 1}));
  EXPECT_EQ(door.session.local.screen.Col(), 10);
  door.link.ClearSent();
  InputField(door.session.output, 0);
  EXPECT_EQ(door.link.Sent(), Esc("[1;37;44m"));
}

TEST(PadRight, CutsOrPads) {
  EXPECT_EQ(PadRight("abc", 5), "abc  ");
  EXPECT_EQ(PadRight("abcdef", 3), "abc");
  EXPECT_EQ(PadRight("abc", 0), "");
}

TEST(CarrierLost, OutputEndsTheSessionWithoutSending) {
  TestDoor door;
  door.Connect();
  door.link.DropCarrierAt(0);
  EXPECT_TRUE(door.EndsSession([&] { PrintColor(door.session.output, "hello"); }));
  EXPECT_TRUE(door.EndsSession([&] { SetColor(door.session.output, 1, 0, 1); }));
  EXPECT_TRUE(door.EndsSession([&] { GotoXY(door.session.output, 1, 1); }));
  EXPECT_EQ(door.link.Sent(), "");
  EXPECT_EQ(door.link.Closes(), 3);
}

TEST(CarrierLost, LocalSessionNeverAsksTheKitToClose) {
  TestDoor door;
  door.link.DropCarrierAt(0);
  // A local session (port 0) still stops at PrintColor's own query but releases no port.
  EXPECT_TRUE(door.EndsSession([&] { PrintColor(door.session.output, "x"); }));
  EXPECT_EQ(door.link.Closes(), 0);
}

// Output without a session (the sysop's tool) has no exit to run, but a lost carrier still ends
// the output at once: nothing is sent and the call does not return.
TEST(CarrierLost, OutputWithoutASessionStillStops) {
  TestDoor door;
  door.link.DropCarrierAt(0);
  LocalScreen local;
  NoPollPoint poll;
  CallerOutput out(door.link, local, poll);
  EXPECT_TRUE(door.EndsSession([&] { PrintColor(out, "hello"); }));
  EXPECT_TRUE(door.EndsSession([&] { PrintConverted(out, "hello"); }));
  EXPECT_EQ(door.link.Sent(), "");
  EXPECT_EQ(door.link.Closes(), 0);
}

}  // namespace
}  // namespace quilltag
