/*
 * Tests how the door reads its command tail into session options. Each option is a slash and a
 * letter in either case, most followed by a number read over a fixed count of characters; the
 * cases cover a missing, repeated, malformed, negative, rounded or hexadecimal number, and options
 * written back to back with no spaces. Separate tests cover the live wall and flood minutes, the
 * two UTF-8 switches, and how the program's arguments are joined into one capitalised tail.
 */
#include "session/command_line.h"

#include <gtest/gtest.h>

#include "door/testing/test_session.h"

namespace quilltag {
namespace {

// One command tail with the options expected after parsing; the int fields follow the order of the
// checks in ReadsOptions.
struct OptionCase {
  const char* tail;
  int node, theme, range, ask, realName, noLog, wall;
  const char* wallFile;
};

class CommandLineTest : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLineTest, ReadsOptions) {
  const OptionCase& c = GetParam();
  testing::TestDoor door;
  // ParseCommandLine reads only the tail kept in the options, so a fresh door gives every other
  // option its default.
  door.session.options.CommandTail = c.tail;
  ParseCommandLine(door.session.options);
  const Session& s = door.session;
  EXPECT_EQ(s.options.NodeNumber, c.node);
  EXPECT_EQ(s.options.ThemeNumber, c.theme);
  EXPECT_EQ(s.options.ThemeRange, c.range);
  EXPECT_EQ(s.options.AskAdd, c.ask);
  EXPECT_EQ(s.options.UseRealName, c.realName);
  EXPECT_EQ(s.options.NoLog, c.noLog);
  EXPECT_EQ(s.options.WallNumber, c.wall);
  EXPECT_EQ(s.options.WallFileName, c.wallFile);
}

// Traces from the cases: "/N5/N7" keeps the first node; "/N123" gives 12 because the node reads
// two characters; "/G 4" skips the space; a letter ("/GX", "/WX") or nothing ("/W") where a number
// belongs leaves 0; "/W2.5" gives 2 and "/W3.5" gives 4, halves going to the even number; "/G&HF"
// reads hexadecimal, 15; a trailing letter as in "/ax" still sets the option; and the wall number
// also names the wall file, as Wall.7 and Wall.-1.
INSTANTIATE_TEST_SUITE_P(Tails, CommandLineTest,
                         ::testing::Values(OptionCase{"", 0, 0, 0, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/n5 /a", 5, 0, 0, 1, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/N5/N7", 5, 0, 0, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/N123", 12, 0, 0, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/G 4", 0, 4, 0, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/GX", 0, 0, 0, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/W7/S", 0, 0, 0, 0, 0, 1, 7, "Wall.7"},
                                           OptionCase{"/W", 0, 0, 0, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/WX", 0, 0, 0, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/W-1", 0, 0, 0, 0, 0, 0, -1, "Wall.-1"},
                                           OptionCase{"/W2.5", 0, 0, 0, 0, 0, 0, 2, "Wall.2"},
                                           OptionCase{"/W3.5", 0, 0, 0, 0, 0, 0, 4, "Wall.4"},
                                           OptionCase{"/p3/g2/r/ax", 0, 2, 3, 1, 1, 0, 0, "Wall.0"},
                                           OptionCase{"/G&HF", 0, 15, 0, 0, 0, 0, 0, "Wall.0"},
                                           // /P reads three characters: a range past 99.
                                           OptionCase{"/P123", 0, 0, 123, 0, 0, 0, 0, "Wall.0"},
                                           OptionCase{"/P 45/S", 0, 0, 45, 0, 0, 1, 0, "Wall.0"},
                                           OptionCase{"/P1234", 0, 0, 123, 0, 0, 0, 0, "Wall.0"}));

// /L switches the live wall on with no number; /F reads up to three characters like /P, so 1234
// gives 123, keeps a negative number as given, and is not disturbed by other options around it.
TEST(CommandLineLiveWallAndFlood, OffUnlessGiven) {
  struct Case {
    const char* tail;
    int live, flood;
  } cases[] = {{"", 0, 0},         {"/l", 1, 0},  {"/F5", 0, 5},   {"/f 30/L", 1, 30},
               {"/F1234", 0, 123}, {"/FX", 0, 0}, {"/F-3", 0, -3}, {"/W2/F10/S", 0, 10}};
  for (const Case& c : cases) {
    testing::TestDoor door;
    door.session.options.CommandTail = c.tail;
    ParseCommandLine(door.session.options);
    EXPECT_EQ(door.session.options.LiveWall, c.live) << c.tail;
    EXPECT_EQ(door.session.options.FloodMinutes, c.flood) << c.tail;
  }
}

// /U sets Utf8Caller and /K sets Utf8Keys, each alone; given together both are on, and a letter
// after /K is ignored.
TEST(CommandLineUtf8, KeysAloneOrBothWays) {
  struct Case {
    const char* tail;
    int both, keys;
  } cases[] = {{"", 0, 0}, {"/u", 1, 0}, {"/k", 0, 1}, {"/N2/K/U", 1, 1}, {"/KX", 0, 1}};
  for (const Case& c : cases) {
    testing::TestDoor door;
    door.session.options.CommandTail = c.tail;
    ParseCommandLine(door.session.options);
    EXPECT_EQ(door.session.options.Utf8Caller, c.both) << c.tail;
    EXPECT_EQ(door.session.options.Utf8Keys, c.keys) << c.tail;
  }
}

// Arguments after the program name are joined by one space each, with each argument's leading
// spaces dropped and trailing ones kept, and the whole tail upper-cased; no arguments give an
// empty tail.
TEST(CommandTail, JoinsArgumentsAndCapitalises) {
  const char* argv[] = {"quilltag", "  /n2", "/g1", "tail "};
  EXPECT_EQ(CommandTailFrom(4, argv), "/N2 /G1 TAIL ");
  const char* none[] = {"quilltag"};
  EXPECT_EQ(CommandTailFrom(1, none), "");
}

}  // namespace
}  // namespace quilltag
