#include "session/numeric.h"
#include "term/file_display.h"
#include "term/output.h"
#include "wall/theme.h"

namespace quilltag {
namespace {

// A wall file written by another program or edited by hand may hold control bytes; sent as they
// are they would replay escape sequences to every caller. Each is drawn as a blank instead.
// Zero bytes (the entries of a new wall) are drawn as they are.
std::string Drawable(std::string_view entry) {
  std::string text = TrimTrailingBlanks(entry);
  for (char& c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if ((byte >= 1 && byte <= 31) || byte == 127) c = ' ';
  }
  return text;
}

// The column after what was just drawn on the row (past the edge when it ran off the row).
int EndColumn(const Session& s, int row) {
  return s.screen.Row() == row ? s.screen.Col() : ScreenModel::kCols + 1;
}

}  // namespace

void DrawWallEntry(Session& s, int k) {
  const ThemeLayout& layout = s.Layout;
  GotoXY(s, layout.SigColumn, layout.SigTopRow + k);
  SetColor(s, layout.SigColor, 0, 0);
  PrintColor(s, Drawable(s.WallSig[k]));
  s.Drawn.sigEnd[k] = EndColumn(s, layout.SigTopRow + k);
  GotoXY(s, layout.TextColumn, layout.TextTopRow + k);
  SetColor(s, layout.TextColor, 0, 0);
  PrintColor(s, Drawable(s.WallText[k]));
  s.Drawn.textEnd[k] = EndColumn(s, layout.TextTopRow + k);
}

void DrawWall(Session& s) {
  ShowFile(s, s.ThemeName + ".ANS");
  // Under /L the entries are drawn again alone when the wall changes; what the backdrop left
  // under them is what an entry that became shorter uncovers.
  s.Drawn.valid = s.LiveWall != 0;
  if (s.Drawn.valid) s.Drawn.backdrop = s.screen;
  for (int k = 0; k < 10; ++k) DrawWallEntry(s, k);
}

}  // namespace quilltag
