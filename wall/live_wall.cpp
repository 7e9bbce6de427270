#include "wall/live_wall.h"

#include <optional>
#include <string>

#include "platform/failure.h"
#include "session/diagnostic_log.h"
#include "term/output.h"
#include "wall/door_wall.h"
#include "wall/theme.h"

namespace quilltag {
namespace {

// What the backdrop showed in columns [from, to) of the row, put back where an entry that has
// become shorter no longer covers it. Bytes that would act on the caller's terminal, and the
// backquote that starts a colour code, are shown as blanks.
void RestoreBackdrop(Session& s, int row, int from, int to) {
  to = std::min(to, ScreenModel::kCols + 1);
  if (from < 1 || from >= to || row < 1 || row > ScreenModel::kScrollRows) return;
  GotoXY(s, from, row);
  std::string run;
  int runFore = -1;
  int runBack = -1;
  auto flush = [&] {
    if (run.empty()) return;
    SetColor(s, runFore, runBack, 0);
    PrintColor(s, run);
    run.clear();
  };
  for (int col = from; col < to; ++col) {
    const Cell& cell = s.wall.Drawn.backdrop.At(row, col);
    if (cell.fore != runFore || cell.back != runBack) {
      flush();
      runFore = cell.fore;
      runBack = cell.back;
    }
    unsigned char ch = cell.ch;
    run += (ch < 32 || ch == 127 || ch == '`') ? ' ' : static_cast<char>(ch);
  }
  flush();
}

// A linked wall whose folder the system would not watch: other nodes' postings no longer show
// until the next redraw, and the sysop reads why.
void NoteWatchProblem(Session& s) {
  std::string problem = s.wallWatch->TakeProblem();
  if (!problem.empty()) WriteDiagnostic(s, "live wall: changes not seen: " + problem);
}

}  // namespace

void StartLiveWall(Session& s, WallStore& store) {
  if (s.options.LiveWall == 0) return;
  std::string detail = "no watch on this platform";
  if (s.wallWatch == nullptr || !s.wallWatch->Start(s.options.WallFileName, detail)) {
    s.options.LiveWall = 0;
    WriteDiagnostic(s, "live wall off: " + detail);
    return;
  }
  NoteWatchProblem(s);
  // Other boards' postings arrive as new messages in the shared wall's echo area.
  // A configuration that cannot be read is said by the first take-in; the wall stays live.
  std::optional<EchoConfig> echo;
  try {
    echo = store.SharedConfig();
  } catch (const DoorFailure&) {
  }
  if (echo && !s.wallWatch->WatchFolder(echo->area, detail)) {
    WriteDiagnostic(s, "live wall: echo area not watched: " + detail);
  }
}

void WallChangedAtPrompt(Session& s, WallStore& store) {
  std::array<std::string, 10> shownSig = s.wall.WallSig;
  std::array<std::string, 10> shownText = s.wall.WallText;
  TakeNetworkPostings(s.wall, store);
  LoadWall(s.wall, store);
  if (s.wall.WallSig == shownSig && s.wall.WallText == shownText) return;
  // Nothing of the wall on the screen yet: the next redraw shows the new entries.
  if (!s.wall.Drawn.valid) return;
  const ThemeLayout& layout = s.Layout;
  for (int k = 0; k < 10; ++k) {
    int oldSigEnd = s.wall.Drawn.sigEnd[k];
    int oldTextEnd = s.wall.Drawn.textEnd[k];
    DrawWallEntry(s, k);
    RestoreBackdrop(s, layout.SigTopRow + k, s.wall.Drawn.sigEnd[k], oldSigEnd);
    RestoreBackdrop(s, layout.TextTopRow + k, s.wall.Drawn.textEnd[k], oldTextEnd);
  }
  GotoXY(s, layout.KeyColumn, layout.KeyRow);
  PrintColor(s, "`7_\b");
}

void TakeWallChangeAtPrompt(Session& s, WallStore& store) {
  if (s.options.LiveWall != 0 && s.wallWatch != nullptr && s.wallWatch->TakeChange()) {
    NoteWatchProblem(s);
    WallChangedAtPrompt(s, store);
  }
}

}  // namespace quilltag
