#include "door/startup.h"

#include "doorinfo/door_info_session.h"
#include "platform/failure.h"
#include "platform/numeric.h"
#include "platform/version.h"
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
#include "wall/plain_wall.h"
#include "wall/posting.h"
#include "wall/theme.h"

namespace quilltag {
namespace {

// Answers whether the caller has ANSI. Without the plain-text wall a caller without it leaves.
bool AskForAnsi(KeyInput& in, const CallerValues& caller, const std::string& programVersion,
                bool plainWallOffered) {
  CallerOutput& out = in.output;
  const std::string& crlf = out.CrLf;
  PrintColor(out, crlf + crlf +
                      (plainWallOffered ? " Quill Tagboard shows ANSI graphics, or plain text"
                                        : " Quill Tagboard requires ANSI graphics") +
                      crlf + crlf);
  PrintColor(out, "If the next line is in Color, you have ansi:" + crlf);
  PrintColor(out, "`3IS `%THIS `@IN `!C`@OL`$O`#R?`7" + crlf + crlf);
  PrintColor(out, "Do you have ANSI? (Y/n): ");
  if (AskYesNo(in) == "Y") return true;
  if (!plainWallOffered) EndSession(out, caller, programVersion);
  return false;
}

}  // namespace

void RunDoor(Session& s) {
  s.output.CrLf = "\r\n";
  s.local.StatusOn = 0;
  s.input.ChatState = 1;
  s.local.ansi.ResetPen();
  ParseCommandLine(s.options);
  NoteUnknownOptions(s.diagnostics, s.options);
  // Before the link is opened, so that the caller's first byte is already in UTF-8.
  if (s.utf8Link != nullptr) {
    s.utf8Link->SetActive(s.options.Utf8Caller != 0);
    s.utf8Link->SetKeysActive(s.options.Utf8Keys != 0);
  }
  LoadTheme(s);
  s.timer.handler = TimeTick;
  s.timer.quietTicks = QuietTicksAhead;
  RunTrapped(s, [&] {
    InstallTimer(s.timer, s.clock);
    ReadDoorInfo(s);
    s.ProgramVersion = kVersion;
    s.ErrContext = "Unknown.";
    TimerOn(s.timer, s.clock);
    // With /T a caller without ANSI reads the plain-text wall: one whose drop file says so is
    // not asked.
    const bool plainWallOffered = s.options.PlainWall != 0;
    bool plain = false;
    if (s.caller.AnsiState <= 0) {
      plain = (plainWallOffered && s.caller.DropSaysNoAnsi != 0) ||
              !AskForAnsi(s.input, s.caller, s.ProgramVersion, plainWallOffered);
    }
    PollEvents(s);
    s.local.StatusOn = 1;
    s.link.SerialWatchCarrier(1);
    DoorWall wall(s);
    // Before the wall is read, so that no change after the read is missed.
    StartLiveWall(s.options, s.wallWatch, s.diagnostics, wall.store);
    LoadWall(s.wall, wall.store);
    if (plain) PlainWallLoop(s, wall.store);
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
        SetColor(s.output, 14, 0, 0);
        // The first redraw is the start-up's: a wall shared over echomail takes in what other
        // boards posted before each one.
        TakeNetworkPostings(s.wall, store);
        ClearAndStatus(s.output, s.caller, s.ProgramVersion);
        DrawWall(s.output, s.options, s.Layout, s.wall);
        place = Place::kPrompt;
        if (s.options.AskAdd > 0) {
          GotoXY(s.output, s.Layout.MessageColumn + 1, s.Layout.MessageRow);
          PrintColor(s.output, "`@Do you want to add your own line? `4(`7Y`4/`7n`4)`@:");
          GotoXY(s.output, s.Layout.MessageColumn + 42, s.Layout.MessageRow);
          std::string answer = AskYesNo(s.input);
          s.options.AskAdd = 0;
          ClearMessageLine(s.output, s.Layout);
          if (answer != "Y") EndSession(s.output, s.caller, s.ProgramVersion);
          key.assign(1, 'A');  // the posting starts as if A had been pressed
          place = Place::kDispatch;
        }
        break;
      case Place::kPrompt:
        PollEvents(s);
        GotoXY(s.output, s.Layout.KeyColumn, s.Layout.KeyRow);
        PrintColor(s.output, "`7_\b");
        key = UpperCase(GetKey(s.input, [&] { TakeWallChangeAtPrompt(s, store); }));
        place = Place::kDispatch;
        break;
      case Place::kDispatch:
        PollEvents(s);
        if (key == "C") {
          ShowColorHelp(s.input, s.caller, s.ProgramVersion);
          place = Place::kRedraw;
        } else if (key == "G") {
          GotoXY(s.output, s.Layout.MessageColumn + 1, s.Layout.MessageRow);
          PrintColor(s.output, "`2Currently, no game is designed. :(  `8Press any key to continue");
          GetKey(s.input);
          ClearMessageLine(s.output, s.Layout);
          place = Place::kPrompt;
        } else if (key == "A") {
          place = PostLine(s, store) ? Place::kRedraw : Place::kPrompt;
        } else if (key == "T" && s.options.PlainWall != 0) {
          PlainWallLoop(s, store);
        } else if (key == "H" && s.options.HistoryKeys != 0) {
          place = ShowHistory(s.output, s.input, s.options, s.Layout, s.caller, s.ProgramVersion,
                              s.wall, store)
                      ? Place::kRedraw
                      : Place::kPrompt;
        } else {
          EndSession(s.output, s.caller, s.ProgramVersion);
        }
        break;
    }
  }
}

}  // namespace quilltag
