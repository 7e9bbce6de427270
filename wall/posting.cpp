#include "wall/posting.h"

#include "session/numeric.h"
#include "term/line_editor.h"
#include "term/output.h"
#include "wall/echo/echo_export.h"
#include "wall/flood_limit.h"
#include "wall/wall_file.h"

namespace quilltag {
void ClearMessageLine(CallerOutput& out, const ThemeLayout& layout) {
  GotoXY(out, layout.MessageColumn, layout.MessageRow);
  PrintColor(out, "`7" + std::string(64, ' '));
}

bool PostLine(Session& s) {
  if (RefuseTooSoon(s)) return false;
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
