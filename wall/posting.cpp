#include "wall/posting.h"

#include "session/numeric.h"
#include "term/line_editor.h"
#include "term/output.h"
#include "wall/echo/echo_export.h"
#include "wall/flood_limit.h"
#include "wall/wall_file.h"

namespace quilltag {
void ClearMessageLine(Session& s) {
  GotoXY(s, s.Layout.MessageColumn, s.Layout.MessageRow);
  PrintColor(s, "`7" + std::string(64, ' '));
}

bool PostLine(Session& s) {
  if (RefuseTooSoon(s)) return false;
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

  // The lock is taken only here, never while the caller types. The log is written while the
  // wall is still locked, so that the log's postings stand in the wall's order.
  auto log = [&] {
    RecordPosting(s);
    if (s.options.NoLog == 0) WriteLog(s, signature, text);
  };
  // The same caller may have posted on another node while typing here: the flood limit is asked
  // again under the lock, where no other node can post in between.
  struct TooSoon {
    int64_t waitSeconds;
  };
  auto checkFirst = [&] {
    if (int64_t wait = SecondsBeforePosting(s); wait > 0) throw TooSoon{wait};
  };
  try {
    if (!PostToSharedWall(s, signature, text, log, checkFirst)) {
      PostToWall(s, signature, text, log, checkFirst);
    }
  } catch (const TooSoon& refused) {
    ShowTooSoon(s, refused.waitSeconds);
    return false;
  }
  return true;
}

}  // namespace quilltag
