#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <type_traits>

namespace quilltag {

// One character cell of the local screen: a code page 437 byte and its colours.
struct Cell {
  uint8_t ch = ' ';
  uint8_t fore = 7;  // 0-15
  uint8_t back = 0;  // 0-15 (8-15: a bright background)
  bool operator==(const Cell&) const = default;
};
// Screens are compared as bytes.
static_assert(sizeof(Cell) == 3 && std::has_unique_object_representations_v<Cell>);

// The sysop's local screen: 25 rows of 80 columns. Rows 1-24 scroll; row 25 holds the status
// line and never scrolls. Rows and columns count from 1.
class ScreenModel {
 public:
  static constexpr int kRows = 25;
  static constexpr int kCols = 80;
  static constexpr int kScrollRows = 24;

  ScreenModel() { Clear(); }

  // Writes one byte as a glyph at the cursor; the cursor moves to the next row as soon as
  // column 80 has been written (row 24 scrolls rows 1-24; row 25 stays on column 80).
  void WriteGlyph(uint8_t ch) {
    cells_[row_ - 1][col_ - 1] = Cell{ch, fore_, back_};
    rowStamps_[row_ - 1] = ++generation_;
    if (col_ < kCols) {
      ++col_;
    } else if (row_ != kRows) {
      NewLine();
    }
  }
  // Writes one byte, treating carriage return (13) as "column 1 of the next row".
  void WriteChar(uint8_t ch) {
    if (ch == 13) {
      NewLine();
    } else {
      WriteGlyph(ch);
    }
  }
  // Writes every byte as a glyph, nothing interpreted, the same as WriteGlyph byte by byte.
  void WriteGlyphs(std::string_view text) {
    // Most runs end before column 80 of a row that scrolls: no wrap, no status row.
    size_t n = text.size();
    if (n == 0 || row_ == kRows || n >= static_cast<size_t>(kCols - col_ + 1)) {
      WriteGlyphsWrapping(text);
      return;
    }
    PutOnRow(text);
  }
  void WriteRaw(std::string_view text) { WriteGlyphs(text); }
  // Column 1 of the next row; leaving row 24 scrolls rows 1-24. On row 25 only the column moves.
  void NewLine();

  // Moves the cursor; throws DoorFailure for a position off the screen.
  void MoveTo(int row, int col);
  int Row() const { return row_; }
  int Col() const { return col_; }

  void SetFore(int fore) { fore_ = static_cast<uint8_t>(fore & 15); }
  void SetBack(int back) { back_ = static_cast<uint8_t>(back & 15); }
  void SetColors(int fore, int back) {
    SetFore(fore);
    SetBack(back);
  }
  int Fore() const { return fore_; }
  int Back() const { return back_; }

  // Clears all 25 rows to blanks in the current colours and homes the cursor.
  void Clear();
  // Clears rows 1-24 the same way, leaving the status row as it is.
  void ClearScrollRows();
  // Blanks columns [fromCol, toCol] of the cursor's row in the current colours.
  void ClearColumns(int fromCol, int toCol);

  const Cell& At(int row, int col) const { return cells_[row - 1][col - 1]; }
  // Row text as its bytes (80 characters).
  std::string_view RowBytes(int row, std::array<char, kCols>& buffer) const;

  // Bumped by every change, so a mirror can skip refreshes when nothing changed.
  uint64_t Generation() const { return generation_; }
  // The generation of the last change to row `row`'s cells, so that a mirror can pass over the
  // rows that have not changed without reading them.
  uint64_t RowStamp(int row) const { return rowStamps_[row - 1]; }
  // Rows scrolled off the top since the last clear: row 1 now shows what was written on row
  // 1 + ScrolledRows() of an endless page.
  uint64_t ScrolledRows() const { return scrolled_; }

  // Whether the two screens show the same in rows 1 to lastRow, with the same cursor, colours and
  // scrolled rows (the generation and row stamps aside).
  bool SameContent(const ScreenModel& other, int lastRow) const;
  // Makes this screen, which shows the same as `before` in rows 1 to lastRow, show what `after`
  // shows there, with after's cursor, colours and scrolled rows; the generation and the stamps of
  // the rows that changed from `before` to `after` move on as far as they moved there, so a
  // mirror sees those rows changed. Rows past lastRow are left as they are.
  void TakeChanges(const ScreenModel& before, const ScreenModel& after, int lastRow);

 private:
  void ScrollUp();
  // WriteGlyphs for text that reaches column 80 or is on the status row.
  void WriteGlyphsWrapping(std::string_view text);
  // Writes glyphs from the cursor on that fit on its row, and moves the cursor past them (to
  // column 81 when they end on column 80: the caller wraps).
  void PutOnRow(std::string_view glyphs) {
    Cell* cell = &cells_[row_ - 1][col_ - 1];
    for (size_t k = 0; k < glyphs.size(); ++k) {
      cell[k] = Cell{static_cast<uint8_t>(glyphs[k]), fore_, back_};
    }
    generation_ += glyphs.size();
    rowStamps_[row_ - 1] = generation_;
    col_ += static_cast<int>(glyphs.size());
  }
  void StampRows(int first, int last);

  std::array<std::array<Cell, kCols>, kRows> cells_{};
  std::array<uint64_t, kRows> rowStamps_{};
  int row_ = 1;
  int col_ = 1;
  uint8_t fore_ = 7;
  uint8_t back_ = 0;
  uint64_t generation_ = 0;
  uint64_t scrolled_ = 0;
};

}  // namespace quilltag
