#include "wall/posting.h"

#include "platform/numeric.h"
#include "term/line_editor.h"
#include "term/output.h"
#include "wall/door_wall.h"
#include "wall/flood_limit.h"

namespace quilltag {
namespace {

// A caller the sysop blocked reads the wall but is told so instead of asked for a line.
void ShowBlocked(Session& s) {
  ClearMessageLine(s);
  GotoXY(s, s.Layout.MessageColumn + 1, s.Layout.MessageRow);
  PrintColor(s, "`4Sorry! `7You may read the wall, but not post on it.");
}

}  // namespace

void ClearMessageLine(Session& s) {
  GotoXY(s, s.Layout.MessageColumn, s.Layout.MessageRow);
  PrintColor(s, "`7" + std::string(64, ' '));
}

bool PostLine(Session& s, WallStore& store) {
  if (!store.CallerMayPost(s.caller.UserName)) {
    ShowBlocked(s);
    return false;
  }
  if (RefuseTooSoon(s, store)) return false;
  const int column = s.Layout.MessageColumn;
  const int row = s.Layout.MessageRow;
  GotoXY(s, column, row);
  PrintColor(s, "`!You say:");
  GotoXY(s, column + 9, row);
  InputField(s, 55);
  std::string text = TrimTrailingBlanks(EditLine(s, 54));
  ClearMessageLine(s);
  if (text.size() < 3) return false;

  std::string signature;
  if (s.options.UseRealName == 0) {
    GotoXY(s, column + 1, row);
    PrintColor(s, "`!Signature `3(<enter> blank for 'Anonymous'): ");
    GotoXY(s, column + 44, row);
    InputField(s, 14);
    signature = TrimTrailingBlanks(EditLine(s, 13));
    ClearMessageLine(s);
    if (signature.empty()) signature = "Anonymous";
  } else {
    signature = s.caller.UserName.substr(0, 13);
  }

  // The lock is taken only here, never while the caller types.
  PostResult result = store.Post({signature, text, s.caller.UserName, s.options.FloodMinutes});
  if (result.blocked) {
    ShowBlocked(s);
    return false;
  }
  if (!result.posted) {
    ShowTooSoon(s, result.waitSeconds);
    return false;
  }
  SetEntries(s.wall, result.entries);
  return true;
}

}  // namespace quilltag
