#include "door/startup.h"

#include "doorinfo/door_info.h"
#include "platform/failure.h"
#include "platform/numeric.h"
#include "session/command_line.h"
#include "session/error_trap.h"
#include "session/program_info.h"
#include "session/timer.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/status_line.h"
#include "wall/color_help.h"
#include "wall/door_wall.h"
#include "wall/history_page.h"
#include "wall/live_wall.h"
#include "wall/posting.h"
#include "wall/theme.h"

namespace quilltag {
namespace {

void AskForAnsi(Session& s) {
  PrintColor(s, s.CrLf + s.CrLf + " Quill Tagboard requires ANSI graphics" + s.CrLf + s.CrLf);
  PrintColor(s, "If the next line is in Color, you have ansi:" + s.CrLf);
  PrintColor(s, "`3IS `%THIS `@IN `!C`@OL`$O`#R?`7" + s.CrLf + s.CrLf);
  PrintColor(s, "Do you have ANSI? (Y/n): ");
  if (AskYesNo(s) == "N") EndSession(s);
}

}  // namespace

void RunDoor(Session& s) {
  s.CrLf = "\r\n";
  s.local.StatusOn = 0;
  s.ChatState = 1;
  s.local.ansi.ResetPen();
  ParseCommandLine(s);
  NoteUnknownOptions(s);
  // Before the link is opened, so that the caller's first byte is already in UTF-8.
  if (s.utf8Link != nullptr) s.utf8Link->SetActive(s.options.Utf8Caller != 0);
  LoadTheme(s);
  s.timer.handler = TimeTick;
  RunTrapped(s, [&] {
    InstallTimer(s);
    ReadDoorInfo(s);
    s.ProgramVersion = "1.0b";
    s.ErrContext = "Unknown.";
    TimerOn(s);
    if (s.caller.AnsiState <= 0) AskForAnsi(s);
    PollEvents(s);
    s.local.StatusOn = 1;
    s.link.SerialWatchCarrier(1);
    DoorWall wall(s);
    StartLiveWall(
        s, wall.store);  // before the wall is read, so that no change after the read is missed
    LoadWall(s.wall, wall.store);
    MainLoop(s, wall.store);
  });
  // RunTrapped returns only when the trap has ended the program, which it does by throwing.
  throw SessionEnd{};
}

void MainLoop(Session& s, WallStore& store) {
  enum class Place { kRedraw, kPrompt, kDispatch };
  Place place = Place::kRedraw;
  std::string key;
  for (;;) {
    switch (place) {
      case Place::kRedraw:
        PollEvents(s);
        SetColor(s, 14, 0, 0);
        // The first redraw is the start-up's: a wall shared over echomail takes in what other
        // boards posted before each one.
        TakeNetworkPostings(s.wall, store);
        ClearAndStatus(s);
        DrawWall(s);
        place = Place::kPrompt;
        if (s.options.AskAdd > 0) {
          GotoXY(s, s.Layout.MessageColumn + 1, s.Layout.MessageRow);
          PrintColor(s, "`@Do you want to add your own line? `4(`7Y`4/`7n`4)`@:");
          GotoXY(s, s.Layout.MessageColumn + 42, s.Layout.MessageRow);
          std::string answer = AskYesNo(s);
          s.options.AskAdd = 0;
          ClearMessageLine(s);
          if (answer != "Y") EndSession(s);
          key.assign(1, 'A');  // the posting starts as if A had been pressed
          place = Place::kDispatch;
        }
        break;
      case Place::kPrompt:
        PollEvents(s);
        GotoXY(s, s.Layout.KeyColumn, s.Layout.KeyRow);
        PrintColor(s, "`7_\b");
        key = UpperCase(GetKey(s, [&] { TakeWallChangeAtPrompt(s, store); }));
        place = Place::kDispatch;
        break;
      case Place::kDispatch:
        PollEvents(s);
        if (key == "C") {
          ShowColorHelp(s);
          place = Place::kRedraw;
        } else if (key == "G") {
          GotoXY(s, s.Layout.MessageColumn + 1, s.Layout.MessageRow);
          PrintColor(s, "`2Currently, no game is designed. :(  `8Press any key to continue");
          GetKey(s);
          ClearMessageLine(s);
          place = Place::kPrompt;
        } else if (key == "A") {
          place = PostLine(s, store) ? Place::kRedraw : Place::kPrompt;
        } else if (key == "H" && s.options.HistoryKeys != 0) {
          place = ShowHistory(s, store) ? Place::kRedraw : Place::kPrompt;
        } else {
          EndSession(s);
        }
        break;
    }
  }
}

}  // namespace quilltag
