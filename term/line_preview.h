#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quilltag {

// How the line editor shows a line while it is typed.
struct LineView {
  enum class Kind {
    kAsTyped,       // the typed bytes echoed as they are, codes and all, in the field's colours
    kColorPreview,  // the field redrawn in the colours the line will stand in (see below)
    kPlain,         // printable text only: no cursor block, no colours, no erasing
  };
  Kind kind = Kind::kAsTyped;
  // For the colour preview: the field's first cell on the screen and the colour the line's text
  // stands in until its first colour code (the wall's text or signature colour).
  int column = 1;
  int row = 1;
  int startColor = 7;
};

// The colour preview of a line field of maxLength + 1 cells. Each typed character keeps its cell,
// so the cursor stands where it would without the preview; a colour code (a backquote and its
// character, or a pipe code a caller may type) is shown as typed in dark grey on the field's
// blue, and the text in the colour it will have on the wall's black ground. With ten or fewer
// characters left their number stands in the field's last cells, white on red.
class LinePreview {
 public:
  LinePreview(const LineView& view, int maxLength) : view_(view), maxLength_(maxLength) {}

  // The bytes that bring the field from the last line drawn to `line`: cells from the first one
  // that may have changed to the end of what was shown, the counter, the block cursor; the cursor
  // is left on the block, the colours the field's own (white on blue).
  std::string Redraw(std::string_view line);

 private:
  LineView view_;
  int maxLength_;
  std::string shownLine_;
  size_t shownEnd_ = 0;  // cells from the field's start that may hold more than a blank
};

}  // namespace quilltag
