#include "wall/color_help.h"

#include <gtest/gtest.h>

#include "door/testing/test_session.h"
#include "term/status_line.h"

namespace quilltag::testing {
namespace {

std::string Seq(int intensity, int fore) {
  return "\x1b[" + std::to_string(intensity) + ";" + std::to_string(fore) + ";40m";
}

TEST(ShowColorHelpTest, ScreenBytesAndWaitForKey) {
  TestDoor door;
  door.Connect();
  door.link.ArriveAt(5, "\r");  // Enter: a key that is not echoed
  ShowColorHelp(door.session.input, door.session.caller, door.session.ProgramVersion);
  EXPECT_GE(door.clock.Now(), 5);  // it waited for the key
  EXPECT_FALSE(door.link.Ready());

  TestDoor cleared;
  cleared.Connect();
  ClearAndStatus(cleared.session.output, cleared.session.caller, cleared.session.ProgramVersion);
  const std::string green = Seq(0, 32);
  std::string codes = "   ";
  const std::pair<char, std::string> kCodes[] = {
      {'1', Seq(0, 34)}, {'2', Seq(0, 32)}, {'3', Seq(0, 36)}, {'4', Seq(0, 31)},
      {'5', Seq(0, 35)}, {'6', Seq(0, 33)}, {'7', Seq(0, 37)}, {'8', Seq(1, 30)},
      {'9', Seq(1, 34)}, {'0', Seq(1, 32)}, {'!', Seq(1, 36)}, {'@', Seq(1, 31)},
      {'#', Seq(1, 35)}, {'$', Seq(1, 33)}, {'%', Seq(1, 37)}};
  for (const auto& [code, sequence] : kCodes) codes += sequence + code + (code == '%' ? "" : "  ");
  std::string expected =
      cleared.link.Sent() + "\r\n" + green +
      " If you are familiar with Tobin Reeve's FANG color coding style (also used\r\n" + green +
      " in my own Zephyrine and Cloud Gate games) then you already know how to use\r\n" + green +
      " Color Codes.  To put color into your messages, use the " + Seq(1, 32) + "`" + green +
      " (backwards\r\n" + green +
      " apostrophe) key in combination with a number or letter for the color:\r\n\r\n" + codes +
      green + "\r\n\r\n" + " If you typed `%T`4esting, you would see " + Seq(1, 37) + "T" +
      Seq(0, 31) + "esting " + green + "when it gets posted.\r\n\r\n" + std::string(20, ' ') +
      Seq(1, 37) + "\xae" + Seq(0, 37) + "\xae" + Seq(1, 30) + "\xaePresS AnY KeY To ContinuE\xaf" +
      Seq(0, 37) + "\xaf" + Seq(1, 37) + "\xaf" + Seq(0, 37) + std::string(31, '\b') + "\r\n";
  EXPECT_EQ(door.link.Sent(), expected);

  // The local screen: the lone backquotes show as typed, each code in its own colour.
  const ScreenModel& screen = door.session.local.screen;
  std::string row4 = door.RowText(4);
  size_t quote = row4.find('`');
  ASSERT_NE(quote, std::string::npos);
  EXPECT_EQ(row4, " Color Codes.  To put color into your messages, use the ` (backwards");
  EXPECT_EQ(screen.At(4, static_cast<int>(quote) + 1).fore, 10);
  EXPECT_EQ(screen.At(4, 2).fore, 2);
  EXPECT_EQ(door.RowText(7), "   1  2  3  4  5  6  7  8  9  0  !  @  #  $  %");
  const int colours[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
  for (int i = 0; i < 15; ++i) EXPECT_EQ(screen.At(7, 4 + 3 * i).fore, colours[i]) << i;
  EXPECT_EQ(door.RowText(9),
            " If you typed `%T`4esting, you would see Testing when it gets posted.");
  std::string row9 = door.RowText(9);
  size_t shown = row9.find("Testing");
  EXPECT_EQ(screen.At(9, static_cast<int>(shown) + 1).fore, 15);
  EXPECT_EQ(screen.At(9, static_cast<int>(shown) + 2).fore, 4);
  EXPECT_EQ(screen.At(9, static_cast<int>(row9.find("when")) + 1).fore, 2);
}

}  // namespace
}  // namespace quilltag::testing
