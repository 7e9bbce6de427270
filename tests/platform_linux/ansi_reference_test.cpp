// The local screen against a caller's terminal: the same bytes drawn by the door's local screen
// and by libvterm give every cell the same colours, with bold shown bright as BBS terminals show
// it: on the foreground shown, after reverse video has swapped the colours (the PC attribute's
// intensity bit stays with the foreground: bold brown on blue reversed is light blue on brown).
#include <gtest/gtest.h>
#include <vterm.h>

#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/palette.h"
#include "term/ansi_screen.h"

namespace quilltag {
namespace {

// A screen colour (0-15) from libvterm's colour, the terminal's default given for a default.
int ScreenColor(const VTermColor& color, bool back) {
  if (back ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) {
    return back ? 0 : 7;
  }
  if (!VTERM_COLOR_IS_INDEXED(&color)) return -1;
  int index = color.indexed.idx;
  return index > 15 ? -1 : PcColorOf(index & 7) + (index & 8);
}

struct Shown {
  int fore;
  int back;
  bool operator==(const Shown&) const = default;
};

// What a caller's terminal shows in row 1 for the bytes: the colours as they appear, reverse
// video applied.
std::vector<Shown> CallersRow(const std::string& bytes, int cols) {
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 0);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, bytes.data(), bytes.size());
  std::vector<Shown> row;
  for (int c = 0; c < cols; ++c) {
    VTermScreenCell cell{};
    vterm_screen_get_cell(screen, VTermPos{0, c}, &cell);
    Shown shown{ScreenColor(cell.fg, false), ScreenColor(cell.bg, true)};
    if (cell.attrs.reverse != 0) std::swap(shown.fore, shown.back);
    if (cell.attrs.bold != 0 && shown.fore >= 0) shown.fore |= 8;
    row.push_back(shown);
  }
  vterm_free(vt);
  return row;
}

TEST(LocalScreen, ShowsReverseVideoAndBrightColoursAsACallersTerminalDoes) {
  const std::vector<std::string> pieces = {
      "\x1b[7m",          "\x1b[1;33;44;7m",  "\x1b[27m",        "\x1b[7;1;35;42m", "\x1b[0;32m",
      "\x1b[7m",          "\x1b[1;32;40m",    "\x1b[0;32;40m",   "\x1b[91;104m",    "\x1b[1;91m",
      "\x1b[91m\x1b[31m", "\x1b[90;47m",      "\x1b[97;100;7m",  "\x1b[0m",         "\x1b[7;39;49m",
      "\x1b[27;96;101m",  "\x1b[1;94;103;7m", "\x1b[0;7;37;40m", "\x1b[m\x1b[37m",  "\x1b[1;7m",
  };
  std::string bytes;
  for (const std::string& piece : pieces) bytes += piece + "X";
  testing::TestDoor door;
  AnsiToScreen(door.session.output, bytes);
  std::vector<Shown> callers = CallersRow(bytes, static_cast<int>(pieces.size()));
  for (size_t k = 0; k < pieces.size(); ++k) {
    const Cell& cell = door.session.local.screen.At(1, static_cast<int>(k) + 1);
    EXPECT_EQ(cell.ch, 'X');
    EXPECT_EQ((Shown{cell.fore, cell.back}), callers[k])
        << "after " << ::testing::PrintToString(pieces[k]) << ": the local screen shows "
        << int{cell.fore} << " on " << int{cell.back} << ", the caller's terminal "
        << callers[k].fore << " on " << callers[k].back;
  }
}

}  // namespace
}  // namespace quilltag
