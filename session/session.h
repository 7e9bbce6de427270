#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <unordered_set>

#include "platform/ansi_interpreter.h"
#include "platform/clock.h"
#include "platform/kept_file_copy.h"
#include "platform/keyboard.h"
#include "platform/plain_line_output.h"
#include "platform/render_memo.h"
#include "platform/screen_model.h"
#include "platform/screen_watcher.h"
#include "platform/serial_kit.h"
#include "platform/signal_flags.h"
#include "platform/utf8_link.h"
#include "platform/version.h"
#include "platform/wall_watch.h"
#include "session/poll_point.h"
#include "session/session_values.h"

namespace quilltag {

struct Session;
struct LocalScreen;

enum class TimerState { kOff, kHeld, kOn };

// Which failure handler is armed.
enum class TrapState { kNone, kErrorTrap, kFatalTrap };

// The ten wall entries as the session holds them, and what the last DrawWall left on the screen.
struct WallEntriesPart {
  std::array<std::string, 10> WallSig;   // entry 1 (oldest) at index 0
  std::array<std::string, 10> WallText;  // entry 10 (newest) at index 9
  // Kept under /L so that the entries alone can be drawn again: the local screen as the backdrop
  // left it, and the column after each entry.
  struct DrawnWall {
    bool valid = false;
    ScreenModel backdrop;
    std::array<int, 10> sigEnd{};
    std::array<int, 10> textEnd{};
  } Drawn;
};

// The one-second timer event.
struct TimerEvent {
  TimerState State = TimerState::kOff;
  bool TickPending = false;
  // Seconds a wait slept through because nobody could see their ticks run late: each still runs,
  // one after another, at the next poll point.
  int64_t TicksSleptThrough = 0;
  // How many more due seconds count as slept through: set by a wait for the time it blocks.
  int64_t QuietTicksLeft = 0;
  bool InTick = false;
  double NextTickDue = 0;  // on the monotonic clock
  // What a due tick runs; start-up registers the status line's countdown here.
  void (*handler)(Session&) = nullptr;
  // How many of the coming ticks may run late, all at the next wake-up, without anyone seeing
  // the difference (registered beside the handler; none: every tick runs on its own second).
  // A waiting door sleeps through them instead of waking every second.
  int64_t (*quietTicks)(const LocalScreen&, const CallerValues&) = nullptr;
};

// The sysop's local screen: the cell grid, the interpreter that renders the caller's bytes on it,
// the colours the last colour sequence set and whether the status line is on.
struct LocalScreen {
  ScreenModel screen;
  AnsiInterpreter ansi;
  int16_t CurFore = 0;
  int16_t CurBack = 0;
  int16_t StatusOn = 0;
  // What the last backdrop's bytes did to this screen, while something reads it (see ShowFile).
  std::unique_ptr<RenderMemo> backdropMemo;
  // Who reads the screen besides the door's own code (see ScreenModelRead): asked whether
  // anything outside the door may show it (the sysop's console; none: the screen model is always
  // kept, as in the tests and the sysop's tool's preview), and the live wall's switch (/L, the
  // session's option), under which the wall keeps what the backdrop left here.
  const ScreenWatcher* screenWatcher = nullptr;
  const int16_t* liveWall = nullptr;
  // Where the error trap's lines go as plain text while no console shows this screen and the
  // terminal may still be the caller's (none: the screen model alone, as in the tests).
  PlainLineOutput* plainLines = nullptr;
  RenderedScreen Rendered() { return {screen, ansi, CurFore, CurBack}; }
};

// Everything shown goes out here: sent to the caller on the link and rendered on the local screen,
// every run of it passing the poll point. The door's session holds one over its own link, screen
// and poll point; output drawn outside any session builds one over a link, a screen and a
// NoPollPoint of its own.
struct CallerOutput {
  CallerOutput(SerialKit& link, LocalScreen& local, PollPoint& poll)
      : link(link), local(local), poll(poll) {}

  SerialKit& link;
  LocalScreen& local;
  PollPoint& poll;
  // The colour sequence the last colour code or SetColor chose.
  std::string LastColor;
  // The line end the caller's terminal takes.
  std::string CrLf = "\r\n";
  // The plain-text wall (/T): what is sent is printable text and line ends only, its colour codes,
  // escape sequences and other control bytes left out.
  bool PlainText = false;
  // The last backdrop's bytes, kept while its file stays as it was (see ShowFile).
  KeptFileCopy backdropFile;
};

// What the sysop's diagnostic lines say of the session they come from (the clock's date and time,
// the node, the wall, the caller's name), the caller's link (standard error is not written when it
// is the link) and what the session has said already.
struct Diagnostics {
  Diagnostics(Clock& clock, const SerialKit& link, const SessionOptions& options,
              const CallerValues& caller)
      : clock(clock), link(link), options(options), caller(caller) {}

  Clock& clock;
  const SerialKit& link;
  const SessionOptions& options;  // the node and the wall file's name
  const CallerValues& caller;     // the caller's name
  // The reason this session ends (or the error trap's failure) is in the diagnostic log.
  bool EndNoted = false;
  // Events already in the diagnostic log that are said once a session (a problem met at every
  // redraw).
  std::unordered_set<std::string> DiagnosedOnce;
};

// Where keys come from: the sysop's keyboard and the caller's bytes on the output's link, waited
// for on the clock up to the idle limit (the idle end is noted in the diagnostics) and echoed
// through the output; the caller's port (whether a lost carrier ends a wait) and the sysop's chat.
struct KeyInput {
  KeyInput(Keyboard& keyboard, Clock& clock, CallerOutput& output, Diagnostics& diagnostics,
           const CallerValues& caller)
      : keyboard(keyboard),
        clock(clock),
        output(output),
        diagnostics(diagnostics),
        caller(caller) {}

  Keyboard& keyboard;
  Clock& clock;
  CallerOutput& output;
  Diagnostics& diagnostics;
  const CallerValues& caller;
  // 1: no chat; 2: the sysop has broken in to chat (Ctrl-T).
  int16_t ChatState = 1;
};

// Every session value of the door, in named parts, and the platform parts it drives; it is the
// poll point of its own output and waits (see session/poll_point.h). A test builds a fresh one.
struct Session final : PollPoint {
  Session(Clock& clock, Keyboard& keyboard, SerialKit& link);

  // Platform.
  Clock& clock;
  Keyboard& keyboard;
  SerialKit& link;
  SignalFlags* signals = nullptr;
  // The UTF-8 layer in front of the caller's link, when the platform put one there; start-up
  // switches it on for /U.
  Utf8Link* utf8Link = nullptr;
  // Tells when the wall file changed on disk (live wall, /L); none when the platform has none.
  WallWatch* wallWatch = nullptr;
  std::mt19937 random;

  SessionOptions options;
  CallerValues caller;
  ThemeLayout Layout;  // where the theme puts the wall, the prompt and the messages
  WallEntriesPart wall;
  TimerEvent timer;
  LocalScreen local;
  CallerOutput output;
  Diagnostics diagnostics;
  KeyInput input;

  // The door's own state.
  std::string ProgramVersion{kVersion};
  std::string ErrContext;
  TrapState Trap = TrapState::kNone;

  // The session as its parts' poll point: PollEvents, CheckCarrier, WaitForInputOrTick,
  // SecondsUntilTick and (at Exit) ExitDoor on this session.
  void Poll() override;
  void CheckCarrier() override;
  void WaitForInputOrTick(double maxSeconds) override;
  double SecondsUntilTick() override;

 private:
  void ExitSession() override;
};

}  // namespace quilltag
