#include "term/status_line.h"

#include "session/diagnostic_log.h"
#include "session/exit.h"
#include "session/timer.h"
#include "term/output.h"

namespace quilltag {
namespace {

void WriteLocal(ScreenModel& screen, int fore, int back, std::string_view text) {
  screen.SetColors(fore, back);
  screen.WriteRaw(text);
}

void DrawStatusLine(Session& s) {
  s.local.screen.MoveTo(25, 1);
  WriteLocal(s.local.screen, 15, 3, "\xdb\xb2\xb1\xb0 ");
  WriteLocal(s.local.screen, 1, 3, PadRight("QuillTag " + s.ProgramVersion, 16));
  WriteLocal(s.local.screen, 0, 3, "\xb3 ");
  WriteLocal(s.local.screen, 1, 3, PadRight(s.caller.UserName, 22));
  WriteLocal(s.local.screen, 0, 3, " \xb3 ");
  WriteLocal(s.local.screen, 1, 3, "Mins: ");
  WriteLocal(s.local.screen, 1, 3, PadRight(TimeLeftText(s.caller), 9));
  WriteLocal(s.local.screen, 0, 3, " \xb3 ");
  WriteLocal(s.local.screen, 4, 3, "By Orin T.");
  WriteLocal(s.local.screen, 15, 3, "\xb0\xb1\xb2\xdb");
}

}  // namespace

std::string TimeLeftText(const CallerValues& caller) {
  std::string seconds = std::to_string(caller.SecondsLeft);
  if (seconds.size() < 2) seconds = "0" + seconds;
  return std::to_string(caller.MinutesLeft) + ":" + seconds;
}

void ClearAndStatus(Session& s) {
  CheckCarrier(s);
  PrintColor(s, "\x1b[2J");
  if (s.local.StatusOn <= 0) return;
  DrawStatusLine(s);
  GotoXY(s, 1, 1);
  s.local.screen.SetColors(7, 0);
}

void TimeTick(Session& s) {
  if (--s.caller.SecondsLeft < 0) {
    s.caller.SecondsLeft = 59;
    --s.caller.MinutesLeft;
  }
  if (s.local.StatusOn <= 0) return;
  int row = s.local.screen.Row();
  int col = s.local.screen.Col();
  s.local.screen.MoveTo(25, 55);
  WriteLocal(s.local.screen, 1, 3, PadRight(TimeLeftText(s.caller), 9));
  s.local.screen.MoveTo(row, col);
  s.local.screen.SetColors(s.local.CurFore, s.local.CurBack);
  if (s.caller.MinutesLeft < 1) {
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
