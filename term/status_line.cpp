#include "term/status_line.h"

#include <algorithm>

#include "session/diagnostic_log.h"
#include "term/output.h"

namespace quilltag {
namespace {

void WriteLocal(ScreenModel& screen, int fore, int back, std::string_view text) {
  screen.SetColors(fore, back);
  screen.WriteRaw(text);
}

void DrawStatusLine(ScreenModel& screen, const CallerValues& caller,
                    const std::string& programVersion) {
  screen.MoveTo(25, 1);
  WriteLocal(screen, 15, 3, "\xdb\xb2\xb1\xb0 ");
  WriteLocal(screen, 1, 3, PadRight("QuillTag " + programVersion, 16));
  WriteLocal(screen, 0, 3, "\xb3 ");
  WriteLocal(screen, 1, 3, PadRight(caller.UserName, 22));
  WriteLocal(screen, 0, 3, " \xb3 ");
  WriteLocal(screen, 1, 3, "Mins: ");
  WriteLocal(screen, 1, 3, PadRight(TimeLeftText(caller), 9));
  WriteLocal(screen, 0, 3, " \xb3 ");
  WriteLocal(screen, 4, 3, "By Orin T.");
  WriteLocal(screen, 15, 3, "\xb0\xb1\xb2\xdb");
}

}  // namespace

std::string TimeLeftText(const CallerValues& caller) {
  std::string seconds = std::to_string(caller.SecondsLeft);
  if (seconds.size() < 2) seconds = "0" + seconds;
  return std::to_string(caller.MinutesLeft) + ":" + seconds;
}

void ClearAndStatus(CallerOutput& out, const CallerValues& caller,
                    const std::string& programVersion) {
  out.poll.CheckCarrier();
  PrintColor(out, "\x1b[2J");
  if (out.local.StatusOn <= 0) return;
  DrawStatusLine(out.local.screen, caller, programVersion);
  GotoXY(out, 1, 1);
  out.local.screen.SetColors(7, 0);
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
    NoteSessionEnd(s.diagnostics, "out of time");
    const std::string& crlf = s.output.CrLf;
    PrintColor(s.output, "`%" + crlf + crlf);
    PrintColor(s.output, "`$You're out of time...." + crlf);
    EndSession(s.output, s.caller, s.ProgramVersion);
  }
}

int64_t QuietTicksAhead(const LocalScreen& local, const CallerValues& caller) {
  const ScreenWatcher* watcher = local.screenWatcher;
  if (watcher == nullptr || watcher->MayShowScreen()) return 0;
  constexpr int64_t kAll = int64_t{1} << 40;
  if (local.StatusOn <= 0) return kAll;
  if (caller.MinutesLeft < 1) return 0;
  // From M:S the tick that leaves no whole minute is the (M - 1) * 60 + S + 1st.
  return (int64_t{caller.MinutesLeft} - 1) * 60 + std::max(0, caller.SecondsLeft);
}

void EndSession(CallerOutput& out, const CallerValues& caller, const std::string& programVersion) {
  out.poll.Poll();
  ClearAndStatus(out, caller, programVersion);
  out.poll.Exit();
}

}  // namespace quilltag
