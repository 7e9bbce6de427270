#include "term/status_line.h"

#include "session/diagnostic_log.h"
#include "session/exit.h"
#include "session/timer.h"
#include "term/output.h"

namespace quilltag {
namespace {

void WriteLocal(Session& s, int fore, int back, std::string_view text) {
  s.screen.SetColors(fore, back);
  s.screen.WriteRaw(text);
}

void DrawStatusLine(Session& s) {
  s.screen.MoveTo(25, 1);
  WriteLocal(s, 15, 3, "\xdb\xb2\xb1\xb0 ");
  WriteLocal(s, 1, 3, PadRight("QuillTag " + s.ProgramVersion, 16));
  WriteLocal(s, 0, 3, "\xb3 ");
  WriteLocal(s, 1, 3, PadRight(s.UserName, 22));
  WriteLocal(s, 0, 3, " \xb3 ");
  WriteLocal(s, 1, 3, "Mins: ");
  WriteLocal(s, 1, 3, PadRight(TimeLeftText(s), 9));
  WriteLocal(s, 0, 3, " \xb3 ");
  WriteLocal(s, 4, 3, "By Orin T.");
  WriteLocal(s, 15, 3, "\xb0\xb1\xb2\xdb");
}

}  // namespace

std::string TimeLeftText(const Session& s) {
  std::string seconds = std::to_string(s.SecondsLeft);
  if (seconds.size() < 2) seconds = "0" + seconds;
  return std::to_string(s.MinutesLeft) + ":" + seconds;
}

void ClearAndStatus(Session& s) {
  CheckCarrier(s);
  PrintColor(s, "\x1b[2J");
  if (s.StatusOn <= 0) return;
  DrawStatusLine(s);
  GotoXY(s, 1, 1);
  s.screen.SetColors(7, 0);
}

void TimeTick(Session& s) {
  if (--s.SecondsLeft < 0) {
    s.SecondsLeft = 59;
    --s.MinutesLeft;
  }
  if (s.StatusOn <= 0) return;
  int row = s.screen.Row();
  int col = s.screen.Col();
  s.screen.MoveTo(25, 55);
  WriteLocal(s, 1, 3, PadRight(TimeLeftText(s), 9));
  s.screen.MoveTo(row, col);
  s.screen.SetColors(s.CurFore, s.CurBack);
  if (s.MinutesLeft < 1) {
    NoteSessionEnd(s, "out of time");
    PrintColor(s, "`%" + s.CrLf + s.CrLf);
    PrintColor(s, "`$You're out of time...." + s.CrLf);
    EndSession(s);
  }
}

void EndSession(Session& s) {
  PollEvents(s);
  ClearAndStatus(s);
  ExitDoor(s);
}

}  // namespace quilltag
