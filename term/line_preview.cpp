#include "term/line_preview.h"

#include <algorithm>
#include <vector>

#include "platform/color_code.h"
#include "store/echo/pipe_codes.h"
#include "term/output.h"

namespace quilltag {
namespace {

constexpr int kFieldFore = 15;
constexpr int kFieldBack = 1;
constexpr int kCodeFore = 8;
constexpr int kCounterFore = 15;
constexpr int kCounterBack = 4;
constexpr size_t kCounterFrom = 10;
// A code typed at the end restyles at most the two characters before the last one typed (the
// bar and first digit of a pipe code, the backquote of a colour code).
constexpr size_t kRestyledBefore = 2;

struct CellStyle {
  int fore;
  int back;
  bool operator==(const CellStyle&) const = default;
};

// The style of each typed character: the line is read as it will stand (its pipe codes as colour
// codes), and every typed character that makes up a code is shown as one.
std::vector<CellStyle> StylesOf(std::string_view line, int startColor) {
  // Each typed character, or each pipe code's three, and what it stands as on the wall.
  struct Piece {
    size_t cell;
    size_t cells;
    bool code;
    int color;
  };
  std::vector<Piece> pieces;
  std::vector<std::pair<char, size_t>> stored;  // the line as it stands, and each char's piece
  for (size_t i = 0; i < line.size();) {
    size_t length = std::max<size_t>(TypedPipeCodeLength(line, i), 1);
    std::string stands =
        length == 1 ? std::string(1, line[i]) : TypedPipeCodesToColorCodes(line.substr(i, length));
    for (char c : stands) stored.emplace_back(c, pieces.size());
    pieces.push_back({i, length, length > 1, startColor});
    i += length;
  }
  int color = startColor;
  for (size_t j = 0; j < stored.size(); ++j) {
    auto [c, piece] = stored[j];
    if (c == '`') {
      pieces[piece].code = true;
      if (j + 1 < stored.size()) {
        pieces[stored[j + 1].second].code = true;
        color = ColorOfCode(stored[j + 1].first);
        ++j;
      }
      continue;
    }
    pieces[piece].color = color;
  }
  std::vector<CellStyle> styles(line.size());
  for (const Piece& piece : pieces) {
    for (size_t k = piece.cell; k < piece.cell + piece.cells; ++k) {
      styles[k] = piece.code ? CellStyle{kCodeFore, kFieldBack} : CellStyle{piece.color, 0};
    }
  }
  return styles;
}

}  // namespace

std::string LinePreview::Redraw(std::string_view line) {
  const size_t width = static_cast<size_t>(std::max(maxLength_, 0)) + 1;
  size_t same = 0;
  while (same < line.size() && same < shownLine_.size() && line[same] == shownLine_[same]) ++same;
  const size_t first = same > kRestyledBefore ? same - kRestyledBefore : 0;

  const std::vector<CellStyle> styles = StylesOf(line, view_.startColor);
  std::string bytes;
  AppendGotoSequence(view_.column + static_cast<int>(first), view_.row, bytes);
  CellStyle current{-1, -1};
  auto put = [&](char c, CellStyle style) {
    if (style != current) AppendColorSequence(style.fore, style.back, bytes);
    current = style;
    bytes += c;
  };
  for (size_t i = first; i < line.size() && i < width; ++i) put(line[i], styles[i]);

  const size_t left = line.size() < width ? width - 1 - line.size() : 0;
  const std::string counter = left <= kCounterFrom ? std::to_string(left) : std::string();
  const size_t counterStart = counter.empty() ? width : width - counter.size();
  const CellStyle field{kFieldFore, kFieldBack};
  size_t end = std::max(shownEnd_, counter.empty() ? line.size() + 1 : width);
  end = std::min(end, width);
  for (size_t i = line.size(); i < end; ++i) {
    if (i >= counterStart) {
      put(counter[i - counterStart], {kCounterFore, kCounterBack});
    } else {
      put(i == line.size() ? kCursorBlock : ' ', field);
    }
  }
  shownEnd_ = std::min(counter.empty() ? line.size() + 1 : width, width);
  AppendGotoSequence(view_.column + static_cast<int>(std::min(line.size(), width - 1)), view_.row,
                     bytes);
  if (current != field) AppendColorSequence(field.fore, field.back, bytes);
  shownLine_.assign(line);
  return bytes;
}

}  // namespace quilltag
