#include "term/ansi_screen.h"

#include <gtest/gtest.h>

#include "door/testing/test_session.h"
#include "platform/screen_watcher.h"
#include "platform/testing/fixed_screen_watcher.h"
#include "session/timer.h"
#include "term/output.h"

namespace quilltag {
namespace {

using testing::TestDoor;

struct CursorCase {
  const char* text;
  int row;
  int col;
};

TEST(AnsiToScreen, CursorSequencesTakeDefaultsAndStopAtTheEdges) {
  const CursorCase cases[] = {
      {"\x1b[10;10H\x1b[12C", 10, 22},
      {"\x1b[10;10H\x1b[C", 10, 11},
      {"\x1b[10;10H\x1b[0C", 10, 11},
      {"\x1b[10;10H\x1b[3B\x1b[2A\x1b[4D", 11, 6},
      {"\x1b[10;10H\x1b[H", 1, 1},
      {"\x1b[10;10H\x1b[;5H", 1, 5},
      {"\x1b[10;10H\x1b[5H", 5, 1},
      {"\x1b[5;10f", 5, 10},
      {"\x1b[5;10F", 5, 10},
      {"\x1b[10;5H", 10, 5},
      {"\x1b[10;10H\x1b[?7h\x1b[4l\x1b[=1h", 10, 10},
      {"\x1b[3;1H\x1b[5A", 1, 1},
      {"\x1b[1;75H\x1b[9C", 1, 80},
      {"\x1b[1;2H\x1b[5D", 1, 1},
      {"\x1b[24;1H\x1b[9B", 25, 1},
      {"\x1b[0;0H", 1, 1},
      {"\x1b[99;12345H", 25, 80},
      {"\x1b[7;7H\x1b[s\x1b[20;30H\x1b[u", 7, 7},
      {"\x1b[7;7HAB\x1b[1;33Hello", 1, 37},  // every byte up to the letter belongs to the sequence
      {"\x1b[7;7HA\x08\x08\x08", 7, 5},      // backspace moves left, erasing nothing
      {"\x1b[7;1H\x08", 7, 1},
      {"\x1b[7;7H\n\n", 7, 7},
      {"\x1b[7;7H\r\n", 8, 1},
  };
  for (const CursorCase& c : cases) {
    TestDoor door;
    AnsiToScreen(door.session.output, c.text);
    EXPECT_EQ(door.session.local.screen.Row(), c.row) << ::testing::PrintToString(c.text);
    EXPECT_EQ(door.session.local.screen.Col(), c.col) << ::testing::PrintToString(c.text);
  }
}

struct ColorCase {
  const char* text;
  int fore;
  int back;
};

TEST(AnsiToScreen, ColourSequencesReadEveryParameterInOrder) {
  const ColorCase cases[] = {
      {"\x1b[1;37;44m", 15, 1},
      {"\x1b[0;1;37m", 15, 0},
      {"\x1b[37m", 7, 0},  // intensity 0 before any was given
      {"\x1b[1;33;44m\x1b[0m", 7, 0},
      {"\x1b[1;33;44m\x1b[m", 7, 0},
      {"\x1b[1;33;44m\x1b[0;36m", 3, 0},
      {"\x1b[1;33;44m\x1b[39m", 15, 1},
      {"\x1b[1;33;44m\x1b[49m", 14, 0},
      {"\x1b[1;33;44m\x1b[5m", 14, 1},
      {"\x1b[0;33;40m\x1b[1m", 14, 0},
      {"\x1b[44m\x1b[1m", 15, 1},
      // Reverse video swaps the colours as a caller's terminal does, and the intensity (22,
      // normal intensity, is not followed) then brightens the foreground shown: red on bright
      // black (100) reversed is bright black on red, bold brown on blue light blue on brown.
      {"\x1b[1;31m\x1b[100;7;22;4m", 8, 4},
      {"\x1b[7m", 0, 7},
      {"\x1b[1;33;44;7m", 9, 6},
      {"\x1b[7;1;33;44m", 9, 6},
      {"\x1b[1;33;44;7m\x1b[27m", 14, 1},
      {"\x1b[1;33;44;7m\x1b[0;32m", 2, 0},  // a reset ends reverse video too
      {"\x1b[1;33;44;7m\x1b[m", 7, 0},
      {"\x1b[7m\x1b[1;32;40m", 8, 2},  // the door's own colour form keeps it, as 1 does
      {"\x1b[7m\x1b[0;32;40m", 2, 0},
      {"\x1b[7;39;49m", 0, 7},
      {"\x1b[91;104m", 12, 9},
      {"\x1b[1;91m", 12, 0},
      {"\x1b[91m\x1b[31m", 4, 0},
      {"\x1b[90;47m", 8, 7},
      {"\x1b[97;100;7m", 8, 15},
      {"\x1b[104m\x1b[0m", 7, 0},
      {"\x1b[98;108;89;99m", 7, 0},
      {"\x1b[32;1;45m", 10, 5},
      {"\x1b[31;32;33;34;35;36;37;30;41;42;43;44;45;46;47;40;1m", 8, 0},
  };
  for (const ColorCase& c : cases) {
    TestDoor door;
    AnsiToScreen(door.session.output, std::string(c.text) + "X");
    const Cell& cell = door.session.local.screen.At(1, 1);
    EXPECT_EQ(cell, (Cell{'X', static_cast<uint8_t>(c.fore), static_cast<uint8_t>(c.back)}))
        << ::testing::PrintToString(c.text);
    EXPECT_EQ(door.session.local.CurFore, c.fore) << ::testing::PrintToString(c.text);
    EXPECT_EQ(door.session.local.CurBack, c.back) << ::testing::PrintToString(c.text);
  }
}

TEST(AnsiToScreen, SetColorSequencesGiveExactlyTheirColourWhateverCameBefore) {
  TestDoor door;
  for (int fore = 0; fore < 16; ++fore) {
    for (int back = 0; back < 8; ++back) {
      AnsiToScreen(door.session.output, "\x1b[1;5;35;46m");
      SetColor(door.session.output, fore, back, 0);
      EXPECT_EQ(door.session.local.screen.Fore(), fore);
      EXPECT_EQ(door.session.local.screen.Back(), back);
      EXPECT_EQ(door.session.local.CurFore, fore);
      EXPECT_EQ(door.session.local.CurBack, back);
    }
  }
}

int g_pollPoints = 0;

// A tick handler that asks to run again at the next poll point: it counts the poll points.
void CountPollPoint(Session& s) {
  ++g_pollPoints;
  s.timer.TickPending = true;
}

// Rendered or not, the bytes pass a poll point on the way in and one before every run of at most
// a line's worth of them, so a tick, a signal or a lost carrier is seen as soon.
TEST(AnsiToScreen, EveryRunPassesThePollPointWhetherRenderedOrNot) {
  struct Case {
    const char* what;
    bool watched;  // a console may show the screen
    const char* liveWall;
    bool rendered;
  };
  const Case cases[] = {
      {"console", true, "", true},
      {"headless", false, "", false},
      {"headless with /L", false, "/L", true},
  };
  const size_t sizes[] = {0, 1, 79, 80, 81, 800, 801};
  for (const Case& c : cases) {
    for (size_t size : sizes) {
      TestDoor door;
      FixedScreenWatcher watcher(c.watched);
      door.session.local.screenWatcher = &watcher;
      door.session.options.LiveWall = c.liveWall[0] != '\0' ? 1 : 0;
      door.session.timer.handler = CountPollPoint;
      door.session.timer.State = TimerState::kOn;
      door.session.timer.TickPending = true;
      g_pollPoints = 0;
      std::string text(size, 'q');
      AnsiToScreen(door.session.output, text);
      size_t runs = (size + AnsiInterpreter::kRunBytes - 1) / AnsiInterpreter::kRunBytes;
      EXPECT_EQ(g_pollPoints, static_cast<int>(1 + runs)) << c.what << ", " << size << " bytes";
      EXPECT_EQ(door.RowText(1), c.rendered ? text.substr(0, 80) : "")
          << c.what << ", " << size << " bytes";
    }
  }
}

// A lost carrier ends the session within the first run, rendered or not.
TEST(AnsiToScreen, ALostCarrierEndsTheSessionRenderedOrNot) {
  for (bool watched : {true, false}) {
    TestDoor door;
    door.Connect();
    FixedScreenWatcher watcher(watched);
    door.session.local.screenWatcher = &watcher;
    door.link.DropCarrierAt(0);
    EXPECT_TRUE(door.EndsSession([&] { AnsiToScreen(door.session.output, std::string(200, 'q')); }))
        << (watched ? "console" : "headless");
    EXPECT_EQ(door.RowText(1), "") << (watched ? "console" : "headless");
  }
}

struct EraseLineCase {
  const char* sequence;
  const char* rowText;
  int firstErased;  // columns erased in the current colours; 0 when none
  int lastErased;
};

TEST(AnsiToScreen, EraseInLineUsesTheCurrentColoursAndLeavesTheCursor) {
  const EraseLineCase cases[] = {
      {"\x1b[K", "ABC", 4, 80},
      {"\x1b[0K", "ABC", 4, 80},
      {"\x1b[1K", "    EFGH", 1, 4},  // up to and including the cursor's column
      {"\x1b[2K", "", 1, 80},
      {"\x1b[3K", "ABCDEFGH", 0, 0},  // no such mode: nothing is erased
  };
  const std::string line = "ABCDEFGH";
  for (const EraseLineCase& c : cases) {
    TestDoor door;
    AnsiToScreen(door.session.output, line + "\x1b[1;4H\x1b[44m" + c.sequence);
    const ScreenModel& screen = door.session.local.screen;
    EXPECT_EQ(door.RowText(1), c.rowText) << ::testing::PrintToString(c.sequence);
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      bool erased = col >= c.firstErased && col <= c.lastErased;
      char kept = col <= static_cast<int>(line.size()) ? line[col - 1] : ' ';
      Cell expected = erased ? Cell{' ', 7, 1} : Cell{static_cast<uint8_t>(kept), 7, 0};
      EXPECT_EQ(screen.At(1, col), expected) << ::testing::PrintToString(c.sequence) << col;
    }
    EXPECT_EQ(screen.Row(), 1) << ::testing::PrintToString(c.sequence);
    EXPECT_EQ(screen.Col(), 4) << ::testing::PrintToString(c.sequence);
  }
}

TEST(AnsiToScreen, ClearScreenAndDroppedSequences) {
  TestDoor door;
  AnsiToScreen(door.session.output, "\x1b[5;5HA\x1b[2j\x1b[2J");
  EXPECT_EQ(door.RowText(5), "");
  EXPECT_EQ(door.session.local.screen.Row(), 1);
  // An unfinished sequence is dropped at the end of a call; the next call starts afresh.
  AnsiToScreen(door.session.output, "\x1b[1;3");
  AnsiToScreen(door.session.output, "2mX");
  EXPECT_EQ(door.RowText(1), "2mX");
}

TEST(ScreenModel, WrapsAfterColumn80AndScrollsRows1To24Only) {
  ScreenModel screen;
  screen.MoveTo(25, 1);
  screen.WriteRaw("status");
  screen.MoveTo(1, 1);
  screen.WriteRaw(std::string(80, 'a'));
  EXPECT_EQ(screen.Row(), 2);
  EXPECT_EQ(screen.Col(), 1);
  screen.MoveTo(24, 80);
  screen.WriteGlyph('z');
  EXPECT_EQ(screen.ScrolledRows(), 1u);
  EXPECT_EQ(screen.At(1, 1).ch, ' ');  // row 1 went off, the empty row 2 moved up
  EXPECT_EQ(screen.At(23, 80).ch, 'z');
  EXPECT_EQ(screen.At(24, 80).ch, ' ');
  EXPECT_EQ(screen.At(25, 1).ch, 's');
  EXPECT_EQ(screen.Row(), 24);
  EXPECT_EQ(screen.Col(), 1);

  screen.MoveTo(25, 79);
  screen.WriteRaw("xyz");  // row 25 never scrolls: its column 80 is overwritten
  screen.WriteChar(13);
  EXPECT_EQ(screen.At(25, 80).ch, 'z');
  EXPECT_EQ(screen.Row(), 25);
  EXPECT_EQ(screen.Col(), 1);
  EXPECT_EQ(screen.ScrolledRows(), 1u);

  screen.Clear();
  EXPECT_EQ(screen.ScrolledRows(), 0u);
  EXPECT_THROW(screen.MoveTo(26, 1), DoorFailure);
  EXPECT_THROW(screen.MoveTo(1, 0), DoorFailure);
}

}  // namespace
}  // namespace quilltag
