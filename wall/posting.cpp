#include "wall/posting.h"

#include "platform/numeric.h"
#include "store/echo/pipe_codes.h"
#include "term/line_editor.h"
#include "term/output.h"
#include "wall/door_wall.h"
#include "wall/flood_limit.h"

namespace quilltag {
namespace {

// A caller the sysop blocked reads the wall but is told so instead of asked for a line.
void ShowBlocked(CallerOutput& out, const ThemeLayout& layout) {
  if (out.PlainText) {
    PrintColor(out, "Sorry! You may read the wall, but not post on it." + out.CrLf);
    return;
  }
  ClearMessageLine(out, layout);
  GotoXY(out, layout.MessageColumn + 1, layout.MessageRow);
  PrintColor(out, "`4Sorry! `7You may read the wall, but not post on it.");
}

// How the editor shows a field: the plain-text wall's line, the colour preview (/C) or as typed.
LineView FieldView(const Session& s, int column, int color) {
  LineView view;
  if (s.output.PlainText) {
    view.kind = LineView::Kind::kPlain;
  } else if (s.options.ColorPreview != 0) {
    view.kind = LineView::Kind::kColorPreview;
  }
  view.column = column;
  view.row = s.Layout.MessageRow;
  view.startColor = color;
  return view;
}

// Asks for the line's text and answers it as it will stand (see PostLine).
std::string AskText(Session& s) {
  const int column = s.Layout.MessageColumn;
  if (s.output.PlainText) {
    PrintColor(s.output, "Type your line, up to 54 characters, then Enter:" + s.output.CrLf);
  } else {
    GotoXY(s.output, column, s.Layout.MessageRow);
    PrintColor(s.output, "`!You say:");
    GotoXY(s.output, column + 9, s.Layout.MessageRow);
    InputField(s.output, 55);
  }
  // Pipe codes stand as the wall's own colour codes. The limit counts them as typed, so the
  // stored line, never longer than what was typed, fits its record.
  std::string text = TrimTrailingBlanks(TypedPipeCodesToColorCodes(
      EditLine(s.input, 54, FieldView(s, column + 9, s.Layout.TextColor))));
  if (!s.output.PlainText) ClearMessageLine(s.output, s.Layout);
  return text;
}

std::string AskSignature(Session& s) {
  const int column = s.Layout.MessageColumn;
  if (s.output.PlainText) {
    PrintColor(s.output, "Type your signature, up to 13 characters, or Enter alone for Anonymous:" +
                             s.output.CrLf);
  } else {
    GotoXY(s.output, column + 1, s.Layout.MessageRow);
    PrintColor(s.output, "`!Signature `3(<enter> blank for 'Anonymous'): ");
    GotoXY(s.output, column + 44, s.Layout.MessageRow);
    InputField(s.output, 14);
  }
  std::string signature = TrimTrailingBlanks(TypedPipeCodesToColorCodes(
      EditLine(s.input, 13, FieldView(s, column + 44, s.Layout.SigColor))));
  if (!s.output.PlainText) ClearMessageLine(s.output, s.Layout);
  return signature;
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
  std::string text = AskText(s);
  if (text.size() < 3) {
    // The plain-text wall says what the wall shows without words: nothing changed.
    if (s.output.PlainText) {
      PrintColor(s.output, "Nothing posted: a line needs 3 characters or more." + s.output.CrLf);
    }
    return false;
  }

  std::string signature;
  if (s.options.UseRealName == 0) {
    signature = AskSignature(s);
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
