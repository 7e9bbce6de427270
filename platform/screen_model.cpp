#include "platform/screen_model.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/failure.h"

namespace quilltag {

void ScreenModel::NewLine() {
  ++generation_;
  col_ = 1;
  if (row_ == kRows) return;
  if (row_ == kScrollRows) {
    ScrollUp();
  } else {
    ++row_;
  }
}

void ScreenModel::WriteGlyphsWrapping(std::string_view text) {
  size_t i = 0;
  while (i < text.size()) {
    if (row_ == kRows && col_ == kCols) {
      // The status row never wraps: each glyph lands on column 80, and the last one stays.
      cells_[row_ - 1][col_ - 1] = Cell{static_cast<uint8_t>(text.back()), fore_, back_};
      generation_ += text.size() - i;
      rowStamps_[row_ - 1] = generation_;
      return;
    }
    size_t n = std::min(text.size() - i, static_cast<size_t>(kCols - col_ + 1));
    PutOnRow(text.substr(i, n));
    i += n;
    if (col_ > kCols) {
      col_ = kCols;
      if (row_ != kRows) NewLine();
    }
  }
}

void ScreenModel::ScrollUp() {
  for (int r = 0; r + 1 < kScrollRows; ++r) cells_[r] = cells_[r + 1];
  cells_[kScrollRows - 1].fill(Cell{' ', fore_, back_});
  ++scrolled_;
  StampRows(1, kScrollRows);
}

void ScreenModel::StampRows(int first, int last) {
  ++generation_;
  for (int r = first; r <= last; ++r) rowStamps_[r - 1] = generation_;
}

bool ScreenModel::SameContent(const ScreenModel& other, int lastRow) const {
  return row_ == other.row_ && col_ == other.col_ && fore_ == other.fore_ && back_ == other.back_ &&
         scrolled_ == other.scrolled_ &&
         std::memcmp(cells_.data(), other.cells_.data(),
                     sizeof(cells_[0]) * static_cast<size_t>(lastRow)) == 0;
}

void ScreenModel::TakeChanges(const ScreenModel& before, const ScreenModel& after, int lastRow) {
  uint64_t base = generation_;
  for (int r = 0; r < lastRow; ++r) {
    cells_[r] = after.cells_[r];
    if (after.rowStamps_[r] != before.rowStamps_[r]) {
      rowStamps_[r] = base + (after.rowStamps_[r] - before.generation_);
    }
  }
  row_ = after.row_;
  col_ = after.col_;
  fore_ = after.fore_;
  back_ = after.back_;
  scrolled_ = after.scrolled_;
  generation_ = base + (after.generation_ - before.generation_);
}

void ScreenModel::MoveTo(int row, int col) {
  if (row < 1 || row > kRows || col < 1 || col > kCols) {
    throw DoorFailure("Illegal function call: cursor at row " + std::to_string(row) + ", column " +
                      std::to_string(col));
  }
  row_ = row;
  col_ = col;
  ++generation_;
}

void ScreenModel::Clear() {
  cells_[kRows - 1].fill(Cell{' ', fore_, back_});
  ClearScrollRows();
  StampRows(kRows, kRows);
}

void ScreenModel::ClearScrollRows() {
  cells_[0].fill(Cell{' ', fore_, back_});
  for (int r = 1; r < kScrollRows; ++r) cells_[r] = cells_[0];
  row_ = 1;
  col_ = 1;
  scrolled_ = 0;
  StampRows(1, kScrollRows);
}

void ScreenModel::ClearColumns(int fromCol, int toCol) {
  for (int c = fromCol; c <= toCol; ++c) cells_[row_ - 1][c - 1] = Cell{' ', fore_, back_};
  StampRows(row_, row_);
}

std::string_view ScreenModel::RowBytes(int row, std::array<char, kCols>& buffer) const {
  for (int c = 0; c < kCols; ++c) buffer[c] = static_cast<char>(cells_[row - 1][c].ch);
  return {buffer.data(), buffer.size()};
}

}  // namespace quilltag
