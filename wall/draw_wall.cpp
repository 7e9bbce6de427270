#include "session/checkpoint.h"
#include "platform/numeric.h"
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
  return s.local.screen.Row() == row ? s.local.screen.Col() : ScreenModel::kCols + 1;
}

// Draws an entry's signature or text: the same bytes as GotoXY, SetColor and PrintColor one after
// the other, sent and rendered as one output (none of the three leaves a sequence unfinished).
// Answers the column after it on its row.
int DrawEntryPart(Session& s, int column, int row, int color, std::string_view part) {
  CheckCarrier(s);
  std::string bytes = GotoSequence(column, row);
  s.LastColor = ColorSequence(color, 0);
  bytes += s.LastColor;
  bytes += ConvertColorCodes(s, Drawable(part));
  PrintConverted(s, bytes);
  return EndColumn(s, row);
}

}  // namespace

void DrawWallEntry(Session& s, int k) {
  const ThemeLayout& layout = s.Layout;
  s.wall.Drawn.sigEnd[k] =
      DrawEntryPart(s, layout.SigColumn, layout.SigTopRow + k, layout.SigColor, s.wall.WallSig[k]);
  s.wall.Drawn.textEnd[k] = DrawEntryPart(s, layout.TextColumn, layout.TextTopRow + k,
                                          layout.TextColor, s.wall.WallText[k]);
}

void DrawWall(Session& s) {
  ShowFile(s, s.options.ThemeName + ".ANS");
  // Under /L the entries are drawn again alone when the wall changes; what the backdrop left
  // under them is what an entry that became shorter uncovers.
  s.wall.Drawn.valid = s.options.LiveWall != 0;
  if (s.wall.Drawn.valid) s.wall.Drawn.backdrop = s.local.screen;
  for (int k = 0; k < 10; ++k) DrawWallEntry(s, k);
}

}  // namespace quilltag
