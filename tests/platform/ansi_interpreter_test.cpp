// The local screen's ANSI interpreter on its own: a screen model, bytes and a few hooks.
#include "platform/ansi_interpreter.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace quilltag {
namespace {

struct RecordingHooks : AnsiInterpreter::Hooks {
  void BeforeByte() override {
    ++bytes;
    if (bytes == stopAtByte) throw std::runtime_error("stop");
  }
  void ColorsSet(int fore, int back) override { colors.push_back({fore, back}); }

  int bytes = 0;
  int stopAtByte = -1;
  std::vector<std::pair<int, int>> colors;
};

std::string RowText(const ScreenModel& screen, int row) {
  std::array<char, ScreenModel::kCols> buffer;
  std::string text(screen.RowBytes(row, buffer));
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

TEST(AnsiInterpreter, SequenceSplitOverFeedsIsFollowedWhole) {
  // Every place a sequence can be cut: after Esc, after the bracket, inside and after a
  // parameter, after the separator.
  const std::string bytes = "A\x1b[1;31mB";
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    ScreenModel screen;
    AnsiInterpreter ansi;
    RecordingHooks hooks;
    ansi.Feed(screen, bytes.substr(0, cut), hooks, false);
    ansi.Feed(screen, bytes.substr(cut), hooks, false);
    EXPECT_EQ(RowText(screen, 1), "AB") << "cut at " << cut;
    EXPECT_EQ(screen.At(1, 2), (Cell{'B', 12, 0})) << "cut at " << cut;
    EXPECT_EQ(hooks.colors, (std::vector<std::pair<int, int>>{{12, 0}})) << "cut at " << cut;
  }
}

TEST(AnsiInterpreter, DroppedUnfinishedSequenceLeavesItsRestAsText) {
  ScreenModel screen;
  AnsiInterpreter ansi;
  RecordingHooks hooks;
  ansi.Feed(screen, "\x1b[1;3", hooks, false);
  ansi.DropUnfinished();
  ansi.Feed(screen, "2mX", hooks, false);
  EXPECT_EQ(RowText(screen, 1), "2mX");
  EXPECT_TRUE(hooks.colors.empty());
}

TEST(AnsiInterpreter, PenAndSavedCursorLastAcrossFeeds) {
  ScreenModel screen;
  AnsiInterpreter ansi;
  RecordingHooks hooks;
  ansi.Feed(screen, "\x1b[1;34;42m\x1b[3;7H\x1b[s", hooks, false);
  ansi.Feed(screen, "\x1b[10;1H\x1b[33m", hooks, false);  // the intensity stays on
  EXPECT_EQ(ansi.Intensity(), 1);
  EXPECT_EQ(ansi.Fore(), 33);
  EXPECT_EQ(ansi.Back(), 42);
  EXPECT_EQ(hooks.colors.back(), (std::pair<int, int>{14, 2}));
  ansi.Feed(screen, "\x1b[u", hooks, false);
  EXPECT_EQ(screen.Row(), 3);
  EXPECT_EQ(screen.Col(), 7);
  ansi.ResetPen();
  ansi.Feed(screen, "\x1b[44m", hooks, false);  // from light gray on black again
  EXPECT_EQ(hooks.colors.back(), (std::pair<int, int>{7, 1}));
}

TEST(AnsiInterpreter, ColourParametersActInOrder) {
  struct Case {
    const char* bytes;
    int fore;
    int back;
  };
  for (const Case& c : {Case{"\x1b[1;31;0;32m", 2, 0}, Case{"\x1b[44;1;0;45m", 7, 5},
                        Case{"\x1b[31;39;41;49m", 7, 0}, Case{"\x1b[1;;36m", 3, 0},
                        Case{"\x1b[99999999;35m", 5, 0}}) {
    ScreenModel screen;
    AnsiInterpreter ansi;
    RecordingHooks hooks;
    ansi.Feed(screen, c.bytes, hooks, false);
    ASSERT_EQ(hooks.colors.size(), 1u) << c.bytes + 1;
    EXPECT_EQ(hooks.colors[0], (std::pair<int, int>{c.fore, c.back})) << c.bytes + 1;
  }
}

TEST(AnsiInterpreter, HookThatThrowsStopsTheFeedAndLeavesItUsable) {
  ScreenModel screen;
  AnsiInterpreter ansi;
  RecordingHooks hooks;
  hooks.stopAtByte = 3;
  EXPECT_THROW(ansi.Feed(screen, "ABCD", hooks, false), std::runtime_error);
  EXPECT_EQ(RowText(screen, 1), "AB");
  ansi.Feed(screen, "\x1b[5;5HZ", hooks, false);
  EXPECT_EQ(screen.At(5, 5).ch, 'Z');
}

TEST(AnsiInterpreter, LongSequenceOfHostileBytesEndsAtItsLetter) {
  ScreenModel screen;
  AnsiInterpreter ansi;
  RecordingHooks hooks;
  // A megabyte of parameters in one sequence, fed in small pieces, is still one sequence.
  std::string params = "\x1b[";
  for (int i = 0; i < 200000; ++i) params += "1;33;";
  params += "2H";
  for (size_t at = 0; at < params.size(); at += 7) {
    ansi.Feed(screen, std::string_view(params).substr(at, 7), hooks, false);
  }
  ansi.Feed(screen, "Q", hooks, false);
  EXPECT_EQ(screen.At(1, 33).ch, 'Q');
  EXPECT_EQ(RowText(screen, 1), std::string(32, ' ') + "Q");
}

// Hooks that see runs: each BeforeRun's count, taking at most `take` bytes of each.
struct RunHooks : AnsiInterpreter::Hooks {
  size_t BeforeRun(size_t count) override {
    runs.push_back(count);
    return take;
  }
  size_t take = 1000;
  std::vector<size_t> runs;
};

TEST(AnsiInterpreter, RunsHoldAtMostALineOfTextAndSequencesAlike) {
  RunHooks hooks;
  ScreenModel screen;
  AnsiInterpreter ansi;
  ansi.Feed(screen, "AB\x1b[31mCD\rEF" + std::string(100, 'x') + "\x08\x08Z", hooks, false);
  EXPECT_EQ(hooks.runs, (std::vector<size_t>{80, 35}));
  EXPECT_EQ(RowText(screen, 1), "ABCD");
  EXPECT_EQ(screen.At(1, 3), (Cell{'C', 4, 0}));
  EXPECT_EQ(RowText(screen, 2), "EF" + std::string(78, 'x'));
  EXPECT_EQ(RowText(screen, 3), std::string(20, 'x') + "Zx");
}

TEST(AnsiInterpreter, ByteByByteAndWholeRunsDrawTheSameScreen) {
  // Wrapping at column 80, scrolling past row 24, a sequence cut by the run bound, the status
  // row's column 80, backspaces and carriage returns.
  std::string bytes = "\x1b[24;70H" + std::string(30, 'a') + "\x1b[1;44m" + std::string(75, 'b') +
                      "\x1b[" + std::string(90, '9') + ";5H\rq\x08\x08w\x1b[25;75Hstatus row ends";
  ScreenModel byByte;
  ScreenModel byRun;
  AnsiInterpreter ansiByByte;
  AnsiInterpreter ansiByRun;
  RunHooks oneByte;
  oneByte.take = 1;
  RunHooks whole;
  ansiByByte.Feed(byByte, bytes, oneByte, false);
  ansiByRun.Feed(byRun, bytes, whole, false);
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      ASSERT_EQ(byByte.At(row, col), byRun.At(row, col)) << row << "," << col;
    }
  }
  EXPECT_EQ(byByte.Row(), byRun.Row());
  EXPECT_EQ(byByte.Col(), byRun.Col());
  EXPECT_EQ(byByte.ScrolledRows(), byRun.ScrolledRows());
  EXPECT_EQ(byByte.Generation(), byRun.Generation());
  EXPECT_EQ(byRun.At(25, 80).ch, 's');
  EXPECT_EQ(oneByte.runs.size(), bytes.size());
}

// The ten-byte colour form (ESC [ i ; 3 f ; 4 b m) and the short cursor position (ESC [ r ; c H)
// are read in one step when they lie in one run; they, and every near miss, act exactly as when
// taken byte by byte.
TEST(AnsiInterpreter, SequencesReadInOneStepActAsTheirBytesOneByOne) {
  struct WholeRuns : AnsiInterpreter::Hooks {
    size_t BeforeRun(size_t count) override { return count; }
    void ColorsSet(int fore, int back) override { colors.push_back({fore, back}); }
    std::vector<std::pair<int, int>> colors;
  };
  std::vector<std::string> forms;
  for (char intensity : {'0', '1', '2', '5'}) {
    for (char fore : {'0', '3', '7', '8', '9'}) {
      for (char back : {'0', '6', '7', '8'}) {
        for (char final : {'m', 'H', 'n'}) {
          forms.push_back(
              std::string{'\x1b', '[', intensity, ';', '3', fore, ';', '4', back, final});
        }
      }
    }
  }
  // Cursor positions, of the form read in one step and near it.
  for (const char* form : {"\x1b[5;7H", "\x1b[12;34H", "\x1b[0;0H", "\x1b[99;99H", "\x1b[1;123H",
                           "\x1b[123;1H", "\x1b[;5H", "\x1b[5;H", "\x1b[5H", "\x1b[5;7f",
                           "\x1b[5;7;9H", "\x1b[5:7H", "\x1b[05;07H"}) {
    forms.push_back(form);
  }
  forms.push_back("\x1b[1;41;37m");  // the background first
  forms.push_back("\x1b[1;31;47;m");
  forms.push_back("\x1b]1;31;47m");
  forms.push_back("\x1b[1:31;47m");
  for (const std::string& form : forms) {
    // After a pen that every part of the form changes (reverse video included), and a sequence
    // cut by the end of a run.
    for (const char* pen : {"\x1b[1;35;42m", "\x1b[7;1;35;102m"}) {
      std::string bytes = pen + ("A" + form) + "BC" + std::string(65, 'x') + form + "D";
      ScreenModel byByte;
      ScreenModel byRun;
      AnsiInterpreter ansiByByte;
      AnsiInterpreter ansiByRun;
      RecordingHooks oneByte;
      WholeRuns whole;
      ansiByByte.Feed(byByte, bytes, oneByte, false);
      ansiByRun.Feed(byRun, bytes, whole, false);
      for (int row = 1; row <= ScreenModel::kRows; ++row) {
        for (int col = 1; col <= ScreenModel::kCols; ++col) {
          ASSERT_EQ(byByte.At(row, col), byRun.At(row, col))
              << ::testing::PrintToString(form) << " " << row << "," << col;
        }
      }
      EXPECT_EQ(byByte.Row(), byRun.Row()) << ::testing::PrintToString(form);
      EXPECT_EQ(byByte.Col(), byRun.Col()) << ::testing::PrintToString(form);
      EXPECT_EQ(oneByte.colors, whole.colors) << ::testing::PrintToString(form);
      EXPECT_EQ(ansiByByte.Intensity(), ansiByRun.Intensity()) << ::testing::PrintToString(form);
      EXPECT_EQ(ansiByByte.Fore(), ansiByRun.Fore()) << ::testing::PrintToString(form);
      EXPECT_EQ(ansiByByte.Back(), ansiByRun.Back()) << ::testing::PrintToString(form);
      EXPECT_EQ(ansiByByte.Reverse(), ansiByRun.Reverse()) << ::testing::PrintToString(form);
    }
  }
  // One of them for certain: the pen as the form gives it, over the one before.
  ScreenModel screen;
  AnsiInterpreter ansi;
  WholeRuns whole;
  ansi.Feed(screen, "\x1b[1;35;42m\x1b[0;36;45mX", whole, false);
  EXPECT_EQ(screen.At(1, 1), (Cell{'X', 3, 5}));
  EXPECT_EQ(ansi.Intensity(), 0);
}

// What a mirror reads to pass over unchanged rows: every change to a row's cells moves that
// row's stamp, and no other row's.
TEST(ScreenModel, RowStampsMoveForTheRowsThatChangedOnly) {
  struct Case {
    const char* what;
    void (*change)(ScreenModel&);
    std::vector<int> rows;
  };
  std::vector<int> scrollRows;
  for (int r = 1; r <= ScreenModel::kScrollRows; ++r) scrollRows.push_back(r);
  std::vector<int> allRows = scrollRows;
  allRows.push_back(ScreenModel::kRows);
  const Case cases[] = {
      {"glyph", [](ScreenModel& m) { m.WriteGlyph('x'); }, {5}},
      {"glyphs over two rows", [](ScreenModel& m) { m.WriteGlyphs(std::string(80, 'y')); }, {5, 6}},
      {"status row", [](ScreenModel& m) { m.MoveTo(25, 78), m.WriteGlyphs("abcdef"); }, {25}},
      {"clear columns", [](ScreenModel& m) { m.ClearColumns(1, 10); }, {5}},
      {"scroll", [](ScreenModel& m) { m.MoveTo(24, 1), m.NewLine(); }, scrollRows},
      {"clear rows 1-24", [](ScreenModel& m) { m.ClearScrollRows(); }, scrollRows},
      {"clear", [](ScreenModel& m) { m.Clear(); }, allRows},
      {"cursor and colours only", [](ScreenModel& m) { m.MoveTo(9, 9), m.SetColors(3, 4); }, {}},
  };
  for (const Case& c : cases) {
    ScreenModel screen;
    screen.MoveTo(5, 3);
    std::vector<uint64_t> before;
    for (int r = 1; r <= ScreenModel::kRows; ++r) before.push_back(screen.RowStamp(r));
    c.change(screen);
    std::vector<int> moved;
    for (int r = 1; r <= ScreenModel::kRows; ++r) {
      if (screen.RowStamp(r) != before[static_cast<size_t>(r - 1)]) moved.push_back(r);
    }
    EXPECT_EQ(moved, c.rows) << c.what;
  }
}

TEST(ScreenModel, GlyphsInOneCallMatchGlyphsOneByOne) {
  struct Case {
    int row;
    int col;
    size_t count;
  };
  for (const Case& c : {Case{1, 1, 0}, Case{1, 1, 200}, Case{3, 79, 2}, Case{24, 75, 170},
                        Case{25, 70, 5}, Case{25, 78, 40}, Case{25, 80, 1}}) {
    ScreenModel one;
    ScreenModel all;
    std::string text;
    for (size_t k = 0; k < c.count; ++k) text += static_cast<char>('A' + k % 26);
    for (ScreenModel* screen : {&one, &all}) {
      screen->MoveTo(c.row, c.col);
      screen->SetColors(11, 2);
    }
    for (char ch : text) one.WriteGlyph(static_cast<uint8_t>(ch));
    all.WriteGlyphs(text);
    std::string where =
        std::to_string(c.row) + "," + std::to_string(c.col) + " +" + std::to_string(c.count);
    for (int row = 1; row <= ScreenModel::kRows; ++row) {
      for (int col = 1; col <= ScreenModel::kCols; ++col) {
        ASSERT_EQ(one.At(row, col), all.At(row, col)) << where << " at " << row << "," << col;
      }
    }
    EXPECT_EQ(one.Row(), all.Row()) << where;
    EXPECT_EQ(one.Col(), all.Col()) << where;
    EXPECT_EQ(one.ScrolledRows(), all.ScrolledRows()) << where;
    EXPECT_EQ(one.Generation(), all.Generation()) << where;
  }
}

TEST(AnsiInterpreter, ClearScreenKeepsTheStatusRowWhenAsked) {
  for (bool keep : {false, true}) {
    ScreenModel screen;
    screen.MoveTo(25, 1);
    screen.WriteRaw("status");
    AnsiInterpreter ansi;
    RecordingHooks hooks;
    ansi.Feed(screen, "\x1b[2J", hooks, keep);
    EXPECT_EQ(RowText(screen, 25), keep ? "status" : "") << keep;
  }
}

}  // namespace
}  // namespace quilltag
