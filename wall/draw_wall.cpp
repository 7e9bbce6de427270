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

}  // namespace

void DrawWall(Session& s) {
  ShowFile(s, s.ThemeName + ".ANS");
  const ThemeLayout& layout = s.Layout;
  for (int k = 0; k < 10; ++k) {
    GotoXY(s, layout.SigColumn, layout.SigTopRow + k);
    SetColor(s, layout.SigColor, 0, 0);
    PrintColor(s, Drawable(s.WallSig[k]));
    GotoXY(s, layout.TextColumn, layout.TextTopRow + k);
    SetColor(s, layout.TextColor, 0, 0);
    PrintColor(s, Drawable(s.WallText[k]));
  }
}

}  // namespace quilltag
