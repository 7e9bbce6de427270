// A backdrop shown again on the same screen is not interpreted again: what it did is put in place.
// Whichever way, the local screen ends as interpreting every byte would have left it.
#include "term/memoized_output.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "session/timer.h"
#include "term/file_display.h"
#include "term/output.h"
#include "term/status_line.h"
#include "tests/support/temp_folder.h"

namespace quilltag {
namespace {

using testing::TestDoor;

// Everything on the local screen that rendering can change.
void ExpectSameScreen(const Session& memoized, const Session& interpreted,
                      const std::string& step) {
  SCOPED_TRACE(step);
  const LocalScreen& a = memoized.local;
  const LocalScreen& b = interpreted.local;
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      ASSERT_EQ(a.screen.At(row, col), b.screen.At(row, col)) << "row " << row << " col " << col;
    }
  }
  EXPECT_EQ(a.screen.Row(), b.screen.Row());
  EXPECT_EQ(a.screen.Col(), b.screen.Col());
  EXPECT_EQ(a.screen.Fore(), b.screen.Fore());
  EXPECT_EQ(a.screen.Back(), b.screen.Back());
  EXPECT_EQ(a.screen.ScrolledRows(), b.screen.ScrolledRows());
  EXPECT_TRUE(a.ansi == b.ansi);
  EXPECT_EQ(a.CurFore, b.CurFore);
  EXPECT_EQ(a.CurBack, b.CurBack);
}

// Two doors doing the same steps: one keeps its backdrop memo, the other forgets it before every
// backdrop and so interprets every byte.
class MemoizedBackdrop : public testing::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    for (TestDoor* door : {&memoized, &interpreted}) {
      door->Connect();
      door->StartCountdown(60, 0);
      door->session.caller.UserName = "John Smith";
    }
  }
  void SetStatusLine(bool on) {
    memoized.session.local.StatusOn = on ? 1 : 0;
    interpreted.session.local.StatusOn = on ? 1 : 0;
  }
  std::string File(const std::string& name, const std::string& bytes) {
    std::string path = Folder().string() + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  // A redraw's start: the colour, the cleared screen with its status line.
  void ClearBoth() {
    for (TestDoor* door : {&memoized, &interpreted}) {
      SetColor(door->session.output, 14, 0, 0);
      ClearAndStatus(door->session.output, door->session.caller, door->session.ProgramVersion);
    }
  }
  void ShowBoth(const std::string& path, const std::string& step) {
    uint64_t generationBefore = memoized.session.local.screen.Generation();
    std::vector<std::string> rowsBefore;
    for (int row = 1; row <= ScreenModel::kRows; ++row) rowsBefore.push_back(memoized.Row(row));
    ShowFile(memoized.session.output, path);
    interpreted.session.local.backdropMemo.reset();
    ShowFile(interpreted.session.output, path);
    ExpectSameScreen(memoized.session, interpreted.session, step);
    EXPECT_EQ(memoized.link.Sent(), interpreted.link.Sent()) << step;
    // A mirror of the screen sees every row that changed as changed.
    for (int row = 1; row <= ScreenModel::kRows; ++row) {
      if (memoized.Row(row) == rowsBefore[static_cast<size_t>(row - 1)]) continue;
      EXPECT_GT(memoized.session.local.screen.RowStamp(row), generationBefore)
          << step << ", row " << row;
    }
  }
  size_t TimesReused() const {
    const RenderMemo* memo = memoized.session.local.backdropMemo.get();
    return memo == nullptr ? 0 : memo->TimesReused();
  }

  TestDoor memoized;
  TestDoor interpreted;
};

struct ArtCase {
  const char* name;
  std::string bytes;
  bool statusLine;
  // How many of the second and third showings put the kept result in place: none when the art
  // writes on the status row, one when the art leaves the interpreter (its saved cursor) other
  // than it found it, so that only the third showing starts as the second did.
  size_t reuses;
};

class MemoizedArt : public MemoizedBackdrop, public ::testing::WithParamInterface<ArtCase> {};

TEST_P(MemoizedArt, EndsAsInterpretingEveryByte) {
  const ArtCase& c = GetParam();
  SetStatusLine(c.statusLine);
  std::string path = File("ART.ANS", c.bytes);
  for (int showing = 1; showing <= 3; ++showing) {
    ClearBoth();
    ShowBoth(path, "showing " + std::to_string(showing));
    // A tick between showings changes the status line, which the backdrop leaves alone.
    memoized.session.timer.TickPending = true;
    interpreted.session.timer.TickPending = true;
    PollEvents(memoized.session);
    PollEvents(interpreted.session);
  }
  EXPECT_EQ(TimesReused(), c.reuses);
}

// Lines of a full row each: every one wraps to the next row, and past row 24 the screen scrolls.
std::string ManyLines(int count) {
  std::string lines;
  for (int k = 0; k < count; ++k) {
    lines += "`" + std::string(1, "123456789"[k % 9]) + PadRight("line " + std::to_string(k), 80);
    lines += "\r\n";
  }
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Art, MemoizedArt,
    ::testing::Values(
        ArtCase{"ColoursAndText", "\x1b[1;33;44mYellow\x1b[0m plain `%white\r\n", true, 2},
        ArtCase{"CursorMovesAndClears",
                "\x1b[5;10HAt five\x1b[2A\x1b[3Cup\x1b[10;1H0123456789\x1b[5D\x1b[K\x1b[2B.\r\n",
                true, 2},
        ArtCase{"SavesAndRestoresTheCursor", "\x1b[3;3Hab\x1b[s\x1b[20;70Hfar\x1b[ucd\x1b[s\r\n",
                true, 1},
        ArtCase{"ScrollsPastTheLastRow", ManyLines(40), true, 2},
        ArtCase{"WrapsAtTheEdge", std::string(200, '#') + "\r\n", true, 2},
        ArtCase{"LeavesASequenceUnfinished", "\x1b[1;\r\n33mX\x1b[", true, 2},
        ArtCase{"ClearsTheScreenItself", "ab\x1b[2Jcd\r\n", true, 2},
        ArtCase{"WritesOnTheStatusRow", "\x1b[25;1Hover the status\r\n", true, 0},
        ArtCase{"NoStatusLineClearsAll25Rows", "\x1b[25;1Hbottom\x1b[2Jtop\r\n", false, 2}),
    [](const ::testing::TestParamInfo<ArtCase>& info) { return std::string(info.param.name); });

TEST_F(MemoizedBackdrop, TickDuringTheBackdropKeepsTheStatusLineRight) {
  SetStatusLine(true);
  std::string path = File("ART.ANS", ManyLines(30));
  for (int showing = 1; showing <= 3; ++showing) {
    ClearBoth();
    memoized.session.timer.TickPending = true;
    interpreted.session.timer.TickPending = true;
    ShowBoth(path, "showing " + std::to_string(showing));
  }
  EXPECT_EQ(TimesReused(), 2u);
  EXPECT_NE(memoized.Row(25).find("59:57"), std::string::npos) << memoized.Row(25);
}

// A second backdrop that shares a part with the first: the kept result is not put in place, the
// bytes are interpreted from where they differ, and the new backdrop is kept in turn.
struct ChangeCase {
  const char* name;
  std::string second;
};

class ChangedBackdrop : public MemoizedBackdrop,
                        public ::testing::WithParamInterface<ChangeCase> {};

const std::string kFirst = "\x1b[2;2Hone\r\n\x1b[s\x1b[1;31mtwo\r\n\x1b[10;10Hthree\x1b[u!\r\n";

TEST_P(ChangedBackdrop, IsInterpretedFromWhereItDiffers) {
  SetStatusLine(true);
  std::string first = File("FIRST.ANS", kFirst);
  std::string second = File("SECOND.ANS", GetParam().second);
  const std::string order[] = {first, first, second, second, first};
  int step = 0;
  for (const std::string& path : order) {
    ClearBoth();
    ShowBoth(path, "step " + std::to_string(++step));
  }
  // The first backdrop is kept again after its last showing, which interpreted it.
  EXPECT_EQ(TimesReused(), 0u);
  ClearBoth();
  ShowBoth(first, "first once more");
  EXPECT_EQ(TimesReused(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangedBackdrop,
    ::testing::Values(
        ChangeCase{"DiffersInTheMiddle",
                   "\x1b[2;2Hone\r\n\x1b[s\x1b[1;32mTWO\r\n\x1b[10;10Hthree\x1b[u!\r\n"},
        ChangeCase{"DiffersInTheFirstLine", "\x1b[3;2Hone\r\nmore\r\n"},
        ChangeCase{"EndsEarlier", "\x1b[2;2Hone\r\n\x1b[s\x1b[1;31mtwo\r\n"},
        ChangeCase{"GoesOnLonger", kFirst + "\x1b[20;1Hfour\r\n"}),
    [](const ::testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST_F(MemoizedBackdrop, ScreenThatDiffersAtTheStartIsInterpreted) {
  SetStatusLine(true);
  std::string path = File("ART.ANS", "\x1b[s\x1b[3;3Hart\x1b[u*\r\n");
  ClearBoth();
  ShowBoth(path, "cleared");
  // The same backdrop without the clear: it starts from where the last one left the cursor.
  ShowBoth(path, "not cleared");
  ClearBoth();
  for (TestDoor* door : {&memoized, &interpreted}) PrintColor(door->session.output, "\x1b[1;35mx");
  ShowBoth(path, "another colour and cursor");
  EXPECT_EQ(TimesReused(), 0u);
}

}  // namespace
}  // namespace quilltag
