#include "platform/numeric.h"
#include "term/file_display.h"
#include "term/memoized_output.h"
#include "term/output.h"
#include "wall/theme.h"

namespace quilltag {
namespace {

// A wall file written by another program or edited by hand may hold control bytes; sent as they
// are they would replay escape sequences to every caller. Each is drawn as a blank instead.
// Zero bytes (the entries of a new wall) are drawn as they are. The entry's bytes go to `to`,
// trailing blanks left off.
void AppendDrawable(std::string_view entry, std::string& to) {
  size_t end = entry.find_last_not_of(' ');
  entry = entry.substr(0, end == std::string_view::npos ? 0 : end + 1);
  size_t start = to.size();
  to.append(entry);
  for (size_t i = start; i < to.size(); ++i) {
    unsigned char byte = static_cast<unsigned char>(to[i]);
    if ((byte >= 1 && byte <= 31) || byte == 127) to[i] = ' ';
  }
}

// The column after what was just drawn on the row (past the edge when it ran off the row).
int EndColumn(int cursorRow, int cursorCol, int row) {
  return cursorRow == row ? cursorCol : ScreenModel::kCols + 1;
}

// Draws an entry's signature or text: the same bytes as GotoXY, SetColor and PrintColor one after
// the other, sent and rendered as one output (none of the three leaves a sequence unfinished).
// Answers the column after it on its row. Through `memoized`, when given, as one more output of
// its list.
int DrawEntryPart(CallerOutput& out, int column, int row, int color, std::string_view part,
                  MemoizedOutput* memoized = nullptr) {
  out.poll.CheckCarrier();
  // One buffer for the text and one for all that is sent: no allocation per piece.
  std::string text;
  text.reserve(part.size());
  AppendDrawable(part, text);
  std::string bytes;
  bytes.reserve(16 + kColorSequenceBytes + text.size() * 6);
  AppendGotoSequence(column, row, bytes);
  size_t colorAt = bytes.size();
  AppendColorSequence(color, 0, bytes);
  out.LastColor.assign(bytes, colorAt, kColorSequenceBytes);
  AppendConvertedColorCodes(out, text, bytes);
  if (memoized == nullptr) {
    PrintConverted(out, bytes);
    return EndColumn(out.local.screen.Row(), out.local.screen.Col(), row);
  }
  memoized->PrintConverted(bytes);
  auto [cursorRow, cursorCol] = memoized->Cursor();
  return EndColumn(cursorRow, cursorCol, row);
}

}  // namespace

void DrawWallEntry(CallerOutput& out, const ThemeLayout& layout, WallEntriesPart& wall, int k) {
  wall.Drawn.sigEnd[k] =
      DrawEntryPart(out, layout.SigColumn, layout.SigTopRow + k, layout.SigColor, wall.WallSig[k]);
  wall.Drawn.textEnd[k] = DrawEntryPart(out, layout.TextColumn, layout.TextTopRow + k,
                                        layout.TextColor, wall.WallText[k]);
}

void DrawWall(CallerOutput& out, const SessionOptions& options, const ThemeLayout& layout,
              WallEntriesPart& wall) {
  // The backdrop and the entries over it are the same bytes at every redraw while the wall stays
  // the same: the local screen keeps what they did as one list (see MemoizedOutput).
  MemoizedOutput output(out);
  ShowFileThrough(out, options.ThemeName + ".ANS", output);
  // Under /L the entries are drawn again alone when the wall changes; what the backdrop left
  // under them is what an entry that became shorter uncovers.
  wall.Drawn.valid = options.LiveWall != 0;
  if (wall.Drawn.valid) {
    output.Finish();
    out.poll.Poll();
    wall.Drawn.backdrop = out.local.screen;
    for (int k = 0; k < 10; ++k) DrawWallEntry(out, layout, wall, k);
    return;
  }
  for (int k = 0; k < 10; ++k) {
    wall.Drawn.sigEnd[k] = DrawEntryPart(out, layout.SigColumn, layout.SigTopRow + k,
                                         layout.SigColor, wall.WallSig[k], &output);
    wall.Drawn.textEnd[k] = DrawEntryPart(out, layout.TextColumn, layout.TextTopRow + k,
                                          layout.TextColor, wall.WallText[k], &output);
  }
  output.Finish();
  out.poll.Poll();
}

}  // namespace quilltag
