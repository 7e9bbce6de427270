#include "wall/posting.h"

#include "platform/numeric.h"
#include "term/line_editor.h"
#include "term/output.h"
#include "wall/door_wall.h"
#include "wall/flood_limit.h"

namespace quilltag {
namespace {

// A caller the sysop blocked reads the wall but is told so instead of asked for a line.
void ShowBlocked(CallerOutput& out, const ThemeLayout& layout) {
  ClearMessageLine(out, layout);
  GotoXY(out, layout.MessageColumn + 1, layout.MessageRow);
  PrintColor(out, "`4Sorry! `7You may read the wall, but not post on it.");
}

}  // namespace

void ClearMessageLine(CallerOutput& out, const ThemeLayout& layout) {
  GotoXY(out, layout.MessageColumn, layout.MessageRow);
  PrintColor(out, "`7" + std::string(64, ' '));
}

bool PostLine(Session& s, WallStore& store) {
  if (!store.CallerMayPost(s.caller.UserName)) {
    ShowBlocked(s.output, s.Layout);
    return false;
  }
  // With /F: a caller who posted on this wall too recently is told when they may post again;
  // nothing is asked, nothing is written.
  if (int64_t wait = store.SecondsBeforePosting(s.caller.UserName, s.options.FloodMinutes);
      wait > 0) {
    ShowTooSoon(s.output, s.Layout, s.clock, wait);
    return false;
  }
  const int column = s.Layout.MessageColumn;
  const int row = s.Layout.MessageRow;
  GotoXY(s.output, column, row);
  PrintColor(s.output, "`!You say:");
  GotoXY(s.output, column + 9, row);
  InputField(s.output, 55);
  std::string text = TrimTrailingBlanks(EditLine(s.input, 54));
  ClearMessageLine(s.output, s.Layout);
  if (text.size() < 3) return false;

  std::string signature;
  if (s.options.UseRealName == 0) {
    GotoXY(s.output, column + 1, row);
    PrintColor(s.output, "`!Signature `3(<enter> blank for 'Anonymous'): ");
    GotoXY(s.output, column + 44, row);
    InputField(s.output, 14);
    signature = TrimTrailingBlanks(EditLine(s.input, 13));
    ClearMessageLine(s.output, s.Layout);
    if (signature.empty()) signature = "Anonymous";
  } else {
    signature = s.caller.UserName.substr(0, 13);
  }

  // The lock is taken only here, never while the caller types.
  PostResult result = store.Post({signature, text, s.caller.UserName, s.options.FloodMinutes});
  if (result.blocked) {
    ShowBlocked(s.output, s.Layout);
    return false;
  }
  if (!result.posted) {
    ShowTooSoon(s.output, s.Layout, s.clock, result.waitSeconds);
    return false;
  }
  SetEntries(s.wall, result.entries);
  return true;
}

}  // namespace quilltag
