#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/plain_line_output.h"
#include "platform/screen_model.h"
#include "platform/screen_watcher.h"

namespace quilltag {

// The sysop's console: when standard output is a terminal, the local screen is mirrored onto
// it through ncursesw and the local keyboard is that terminal's input in raw mode. It takes the
// terminal only at the first Refresh or key read, not while held, and never once told that the
// caller owns standard input and output; otherwise (and when there is no usable terminal) it is
// headless. While held, a line for the sysop may still go to the terminal as plain text.
class NcursesConsole : public Keyboard, public ScreenWatcher, public PlainLineOutput {
 public:
  NcursesConsole();
  NcursesConsole(const NcursesConsole&) = delete;
  NcursesConsole& operator=(const NcursesConsole&) = delete;
  ~NcursesConsole() override { Shutdown(); }

  // The caller is on standard input and output: the console gives up the terminal for good.
  void SetCallerOwnsStdio();
  // Whether the terminal is the caller's is not known yet (a stdio door runs on the caller's
  // pty): the console does not take it, nor write a byte to it, until SetCallerElsewhere.
  void HoldUntilCallerKnown() { held_ = true; }
  // The caller is elsewhere than on standard input and output: the console may take the terminal.
  void SetCallerElsewhere() { held_ = false; }
  // Redraws the terminal when the screen changed since the last refresh (or the terminal was
  // resized). On fewer than 25 rows the status line (row 25) takes the terminal's last row and
  // the rows above it follow the cursor; on fewer than 80 columns a one-line notice stands in
  // for the screen.
  void Refresh(const ScreenModel& screen);
  // Restores the terminal; safe to call more than once.
  void Shutdown();

  bool Active() const { return active_; }
  // Until it has started, whether it may: standard output is a terminal and the caller has not
  // taken it.
  bool MayShowScreen() const override {
    return state_ == State::kActive || (state_ == State::kUnstarted && stdoutIsTerminal_);
  }

  // Held and not yet known to be the caller's, a terminal on standard output takes the line as it
  // stands: no set-up, no cursor move, no clearing, CP437 shown as UTF-8 in a UTF-8 locale.
  bool WritePlainLine(std::string_view line) override;

  std::string ReadKey() override;
  int PollFd() const override { return active_ && keysFromFd_ ? 0 : -1; }
  bool HasBufferedInput() const override { return !queued_.empty(); }
  void OnPollHangup() override { keysFromFd_ = false; }
  void OnPollReadable() override { keysMayWait_ = true; }

 private:
  bool EnsureStarted();
  // One key from ncurses into the queue; false when none was waiting.
  bool FetchKey();
  // Whether a key read may find something: a key, or a resize, since ncurses last had none.
  bool KeysMayWait();
  void Draw(const ScreenModel& screen);
  // Local screen row `row` on terminal line `line` (from 0), unless the line shows it already.
  void DrawRow(const ScreenModel& screen, int row, int line);
  // Forgets what the terminal's lines show, so that the next draw writes every cell.
  void ForgetShownLines() { shownValid_.fill(false); }
  void DrawNarrowNotice();
  void RestoreTstp();

  enum class State { kUnstarted, kActive, kHeadless };
  State state_ = State::kUnstarted;
  bool active_ = false;
  bool stdoutIsTerminal_ = false;  // when it was built
  bool keysFromFd_ = false;
  bool utf8_ = false;
  bool hasColors_ = false;
  bool sixteenColors_ = false;
  int backs_ = 8;  // backgrounds the colour pairs hold: 16 where the terminal has room for them
  bool forceRedraw_ = true;
  bool restoreTstp_ = false;  // SIGTSTP was ignored while the console is on
  bool held_ = false;         // HoldUntilCallerKnown, until SetCallerElsewhere
  uint64_t drawnGeneration_ = 0;
  // What each terminal line shows, so that a refresh hands ncurses only the lines that changed
  // (a key echoed or the status line's clock costs one line, not the whole screen).
  std::array<std::array<Cell, ScreenModel::kCols>, ScreenModel::kRows> shownCells_{};
  std::array<bool, ScreenModel::kRows> shownValid_{};
  // Which screen row each line shows, and that row's stamp when it was drawn.
  std::array<int, ScreenModel::kRows> shownRows_{};
  std::array<uint64_t, ScreenModel::kRows> shownStamps_{};
  bool changedLines_ = false;
  // False once ncurses had no key and neither the wait's poll has seen the keyboard readable nor
  // the terminal been resized since: key reads then look no further (an idle door refreshes and
  // asks for keys at every wake-up).
  bool keysMayWait_ = true;
  int shownCursorLine_ = -1;
  int shownCursorCol_ = -1;
  void* terminal_ = nullptr;  // ncurses SCREEN
  std::deque<std::string> queued_;
};

}  // namespace quilltag
