// With /H, the key H at the command prompt: the wall's earlier lines, ten at a time, in the wall's
// places over the backdrop; H goes back, N comes forward, any other key returns to the wall.
#include "wall/history_page.h"

#include <gtest/gtest.h>

#include <string>

#include "door/testing/test_session.h"
#include "store/history_file.h"
#include "wall/door_wall.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

// A wall holding lines `from` to `to` of a history of lines 1 to `to`, drawn in the default
// layout over a small backdrop.
class HistoryPageTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    door.Connect();
    s.options.ThemeName = "FIXTURE";
    s.options.HistoryKeys = 1;
    WriteFile("FIXTURE.ANS", "\x1b[2J`1Backdrop");
  }

  void Lines(int to) {
    History history;
    std::string wall;
    for (int n = 1; n <= to; ++n) {
      HistoryLine line;
      line.number = static_cast<uint64_t>(n);
      line.posted = 851418000 + n;
      line.sig = "S" + std::to_string(n);
      line.text = "Line " + std::to_string(n);
      history.lines.push_back(line);
      if (n > to - 10) wall += Record(line.sig, line.text);
    }
    history.next = static_cast<uint64_t>(to) + 1;
    WriteFile("QTHIST.0", EncodeHistory(history, 0));
    WriteFile("Wall.0", wall);
    LoadWall(s);
  }

  // Runs the history pages with the keys the caller presses, one a virtual second.
  bool Show(const std::string& keys) {
    for (size_t i = 0; i < keys.size(); ++i) {
      door.link.ArriveAt(door.clock.Now() + static_cast<double>(i) + 1, keys.substr(i, 1));
    }
    DoorWall wall(s);
    return ShowHistory(s.output, s.input, s.options, s.Layout, s.caller, s.ProgramVersion, s.wall,
                       wall.store);
  }

  // The text of wall place k (0: the top) as the screen shows it.
  std::string Place(int k) { return door.Row(s.Layout.TextTopRow + k).substr(21, 20); }
  std::string MessageLine() { return door.RowText(s.Layout.MessageRow); }
  size_t Clears() {
    const std::string& sent = door.link.Sent();
    size_t count = 0;
    for (size_t at = sent.find("\x1b[2J"); at != std::string::npos;
         at = sent.find("\x1b[2J", at + 1)) {
      ++count;
    }
    return count;
  }

  TestDoor door;
  Session& s = door.session;
};

TEST_F(HistoryPageTest, TheTenLinesBeforeTheOldestShownThenFurtherBack) {
  Lines(30);
  ASSERT_TRUE(Show("x"));
  EXPECT_EQ(Place(0).substr(0, 7), "Line 11");
  EXPECT_EQ(Place(9).substr(0, 7), "Line 20");
  EXPECT_EQ(door.Row(s.Layout.SigTopRow + 9).substr(5, 3), "S20");
  EXPECT_EQ(MessageLine().substr(s.Layout.MessageColumn),
            "History 1-10 of 20: H older, N newer, other keys: wall");
  // The status line's clear and the backdrop, as a redraw of the wall.
  EXPECT_EQ(Clears(), 2u);  // one to clear, one the backdrop's own
  // Leaving, the session's entries are the wall as it stands, for the redraw.
  EXPECT_EQ(s.wall.WallText[9], "Line 30");

  door.link.ClearSent();
  ASSERT_TRUE(Show("hx"));
  EXPECT_EQ(Place(0).substr(0, 6), "Line 1");
  EXPECT_EQ(Place(9).substr(0, 7), "Line 10");
  EXPECT_EQ(MessageLine().substr(s.Layout.MessageColumn),
            "History 11-20 of 20 (oldest): N newer, other keys: wall");
}

TEST_F(HistoryPageTest, HOnTheOldestPageStaysAndNComesForwardToTheWall) {
  Lines(25);  // 15 earlier lines: the second page holds five, at the bottom
  ASSERT_TRUE(Show("hhx"));
  EXPECT_EQ(Clears(), 4u);  // two pages drawn; the second H drew nothing
  EXPECT_EQ(Place(0), std::string(20, ' '));
  EXPECT_EQ(Place(4), std::string(20, ' '));
  EXPECT_EQ(Place(5).substr(0, 6), "Line 1");
  EXPECT_EQ(Place(9).substr(0, 6), "Line 5");

  door.link.ClearSent();
  ASSERT_TRUE(Show("hnn"));  // back, forward, forward from the first page: the wall
  EXPECT_EQ(Clears(), 6u);
  EXPECT_EQ(Place(0).substr(0, 6), "Line 6");
  EXPECT_EQ(s.wall.WallText[0], "Line 16");
}

TEST_F(HistoryPageTest, NothingEarlierIsSaidAndTheScreenStays) {
  Lines(8);
  const std::string before = door.Row(s.Layout.TextTopRow);
  EXPECT_FALSE(Show(""));
  EXPECT_EQ(Clears(), 0u);
  EXPECT_EQ(MessageLine().substr(s.Layout.MessageColumn), "No earlier lines to show yet.");
  EXPECT_EQ(door.Row(s.Layout.TextTopRow), before);
}

TEST(HistoryPageMessage, FitsTheMessageLineAtTheLargestHistory) {
  auto visible = [](const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '`') {
        ++i;
        continue;
      }
      out += text[i];
    }
    return out;
  };
  for (size_t page : {size_t{0}, size_t{98}, size_t{99}}) {
    SCOPED_TRACE(page);
    std::string shown = visible(HistoryPageMessage(page, kHistoryLimit));
    // One column in from the message line's start, within its 64.
    EXPECT_LE(shown.size(), 63u) << shown;
  }
  EXPECT_EQ(visible(HistoryPageMessage(99, 1000)),
            "History 991-1000 of 1000 (oldest): N newer, other keys: wall");
}

}  // namespace
}  // namespace quilltag::testing
