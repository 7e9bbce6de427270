#include "term/line_preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "term/line_editor.h"
#include "term/output.h"

namespace quilltag {
namespace {

using testing::TestDoor;

constexpr int kColumn = 18;
constexpr int kRow = 22;

LineView ViewOf(LineView::Kind kind) {
  LineView view;
  view.kind = kind;
  view.column = kColumn;
  view.row = kRow;
  view.startColor = 3;
  return view;
}

struct Edited {
  std::string line;
  std::string sent;
  TestDoor door;
};

// The caller's chunks, a second apart, edited in the view; the door stays for its screens.
void Edit(Edited& e, LineView::Kind kind, int maxLength, const std::vector<std::string>& chunks) {
  e.door.Connect();
  e.door.session.output.PlainText = kind == LineView::Kind::kPlain;
  double t = 1;
  for (const std::string& chunk : chunks) e.door.link.ArriveAt(t++, chunk);
  e.door.session.local.screen.MoveTo(kRow, kColumn);
  e.line = EditLine(e.door.session.input, maxLength, ViewOf(kind));
  e.sent = e.door.link.Sent();
}

const Cell& FieldCell(const Edited& e, int i) {
  return e.door.session.local.screen.At(kRow, kColumn + i);
}

// What is typed, erased, cut at the limit and taken is the same in every view.
TEST(LineViews, TakeTheSameLineAsTheEditorAsTyped) {
  struct Case {
    const char* what;
    int maxLength;
    std::vector<std::string> chunks;
  };
  const Case cases[] = {
      {"keys and an erase", 54, {"a", "b", "|", "\b", "`", "4c", "\r"}},
      {"a paste past the limit", 13, {"|12abcdefghijklmnopq", "\r"}},
      {"the limit, an erase, one more", 13, {"0123456789abc", "d", "\x7f", "Z", "\r"}},
      {"erase on an empty line, escape sequences", 54, {"\b", "\x1b[A", "x|0", "7y\r"}},
      {"paste with erases inside", 54, {"ab\b\bcd|1\b2\r"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Edited asTyped, preview, plain;
    Edit(asTyped, LineView::Kind::kAsTyped, c.maxLength, c.chunks);
    Edit(preview, LineView::Kind::kColorPreview, c.maxLength, c.chunks);
    Edit(plain, LineView::Kind::kPlain, c.maxLength, c.chunks);
    EXPECT_EQ(preview.line, asTyped.line);
    EXPECT_EQ(plain.line, asTyped.line);
    EXPECT_LE(static_cast<int>(asTyped.line.size()), c.maxLength);
  }
}

TEST(ColorPreview, ShowsTheLineInItsColoursWithTheCodesDimmed) {
  Edited e;
  Edit(e, LineView::Kind::kColorPreview, 54, {"|12red", "`%hi |16x", "|1", "\r"});
  ASSERT_EQ(e.line, "|12red`%hi |16x|1");
  struct Expected {
    int cell;
    char ch;
    int fore, back;
  };
  const Expected cells[] = {
      {0, '|', 8, 1},   {2, '2', 8, 1},   {3, 'r', 12, 0},  {5, 'd', 12, 0},  {6, '`', 8, 1},
      {7, '%', 8, 1},   {8, 'h', 15, 0},  {10, ' ', 15, 0}, {11, '|', 8, 1},  {13, '6', 8, 1},
      {14, 'x', 15, 0}, {15, '|', 15, 0}, {16, '1', 15, 0}, {17, ' ', 15, 1},
  };
  for (const Expected& x : cells) {
    const Cell& cell = FieldCell(e, x.cell);
    EXPECT_EQ(cell.ch, static_cast<uint8_t>(x.ch)) << x.cell;
    EXPECT_EQ(cell.fore, x.fore) << x.cell;
    EXPECT_EQ(cell.back, x.back) << x.cell;
  }
  // The text starts in the field's own colour until its first code.
  Edited plainStart;
  Edit(plainStart, LineView::Kind::kColorPreview, 54, {"ab`4c\r"});
  EXPECT_EQ(FieldCell(plainStart, 0).fore, 3);
  EXPECT_EQ(FieldCell(plainStart, 4).fore, 4);
  // Sent as colour sequences and cursor moves, never as the raw echo of the editor as typed.
  EXPECT_NE(e.sent.find("\x1b[1;31;40mred"), std::string::npos);
  EXPECT_NE(e.sent.find("\x1b[1;30;44m|12"), std::string::npos);
}

TEST(ColorPreview, CounterOfCharactersLeftInTheLastCells) {
  struct Case {
    std::vector<std::string> chunks;  // before Enter
    std::string lastCells;            // the field's last two cells (width 14)
    int counterFrom;                  // first cell in white on red, -1: none
    int cursorCell;
  };
  const Case cases[] = {
      {{"ab"}, "  ", -1, 2},
      {{"abc"}, "10", 12, 3},
      {{"abc", "defghi"}, " 4", 13, 9},
      {{"abcdefghijklm"}, "m0", 13, 13},
      {{"abcdefghijklm", "n"}, "m0", 13, 13},
      {{"abcdefghijklm", "\b"},
       "\xde"
       "1",
       13,
       12},
      {{"abcdefghijklm", std::string(11, '\b')}, "  ", -1, 2},
  };
  for (const Case& c : cases) {
    TestDoor door;
    door.Connect();
    LineView view = ViewOf(LineView::Kind::kColorPreview);
    LinePreview preview(view, 13);
    std::string line;
    for (const std::string& chunk : c.chunks) {
      for (char ch : chunk) {
        if (ch == '\b') {
          if (!line.empty()) line.pop_back();
        } else if (line.size() < 13) {
          line += ch;
        }
      }
      PrintConverted(door.session.output, preview.Redraw(line));
    }
    const ScreenModel& screen = door.session.local.screen;
    auto cell = [&](int i) -> const Cell& { return screen.At(kRow, kColumn + i); };
    std::string last = {static_cast<char>(cell(12).ch), static_cast<char>(cell(13).ch)};
    SCOPED_TRACE(line);
    EXPECT_EQ(last, c.lastCells);
    for (int i = 0; i < 14; ++i) {
      bool counter = c.counterFrom >= 0 && i >= c.counterFrom;
      EXPECT_EQ(cell(i).back == 4, counter) << i;
    }
    EXPECT_EQ(screen.Col(), kColumn + c.cursorCell);
    EXPECT_EQ(screen.Row(), kRow);
  }
}

// The editor waits on the door's one loop: a key redraws the field's changed end, never more
// than the field.
TEST(ColorPreview, BytesPerKeyStayBounded) {
  LineView view = ViewOf(LineView::Kind::kColorPreview);
  LinePreview preview(view, 54);
  std::string line;
  size_t most = 0;
  // An ordinary key at any length, the counter included.
  for (int i = 0; i < 54; ++i) {
    line += static_cast<char>('a' + i % 26);
    most = std::max(most, preview.Redraw(line).size());
  }
  EXPECT_LE(most, 80u);
  line.pop_back();
  EXPECT_LE(preview.Redraw(line).size(), 80u);
  // The worst a whole field can cost: every cell a colour change, drawn from its first cell.
  LinePreview worst(view, 54);
  std::string codes;
  while (codes.size() + 3 <= 51) codes += "`1x";
  size_t all = worst.Redraw(codes).size();
  EXPECT_LE(all, 55u * (1 + kColorSequenceBytes) + 32);
  EXPECT_LE(worst.Redraw(codes + "y").size(), 80u);
}

TEST(PlainLine, SendsPrintableTextAndLineEndsOnly) {
  Edited e;
  Edit(e, LineView::Kind::kPlain, 54, {"Hel", "lx\b", "o `4all\x1b[A", "\r"});
  EXPECT_EQ(e.line, "Hello `4all");
  EXPECT_EQ(e.sent, "Hellxo `4all\r\n");
}

TEST(PlainText, LeavesOutEscapeSequencesAndControlBytes) {
  struct Case {
    std::string bytes, plain;
  };
  const Case cases[] = {
      {"\x1b[1;31;40mred\x1b[22;18Hx", "redx"},
      {"a\bb\x07\x7f"
       "c\r\n",
       "abc\r\n"},
      {"\x1b"
       "7saved\x1b[2J",
       "saved"},
      {"\xde\xb3 cp437", "\xde\xb3 cp437"},
      {"cut\x1b[1;3", "cut"},
      {std::string("nul\0end", 7), "nulend"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainTextOf(c.bytes), c.plain) << c.plain;
}

}  // namespace
}  // namespace quilltag
