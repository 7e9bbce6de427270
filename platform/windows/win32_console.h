#pragma once

#include <windows.h>

#include <array>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen_model.h"
#include "platform/screen_watcher.h"
#include "platform/signal_flags.h"

namespace quilltag {

// The console attribute of a cell's colours: the PC's colour numbers and the console's colour
// bits are the same (blue 1, green 2, red 4, bright 8), the background four bits higher.
WORD ConsoleAttribute(const Cell& cell);

// The local screen as the console's cells, row by row, code page 437 shown as Unicode.
using ConsoleCells = std::array<CHAR_INFO, ScreenModel::kRows * ScreenModel::kCols>;
void DrawCells(const ScreenModel& screen, ConsoleCells& cells);

// The door's key for one console key event: nothing for a key's release or a key alone (Shift),
// the code page 437 byte of a character, code 0 and the PC scan code for a cursor or function
// key (F11 and F12 as 133 and 134).
std::string KeyFromConsole(const KEY_EVENT_RECORD& key);

// Ctrl-C, Ctrl-Break, closing the console, logging off and shutting down all ask the session to
// end as SIGTERM does on Linux: the flag is raised and the wake event set, so the door's wait
// ends at once. Installed once per process.
void InstallConsoleEndHandler(SignalFlags& flags, HANDLE wakeEvent);

// The sysop's console: the door's screen model drawn into the console's cells (when standard
// output is a console) and the keys of its input (when standard input is one).
class Win32Console : public Keyboard, public ScreenWatcher {
 public:
  Win32Console();

  // Draws the screen model when it changed since the last drawing, and puts the cursor in place.
  void Refresh(const ScreenModel& screen);
  std::string ReadKey() override;
  bool MayShowScreen() const override { return output_ != nullptr; }
  // The console's input handle for the door's wait; nothing when there is no console input.
  HANDLE InputHandle() const { return input_; }

 private:
  HANDLE input_ = nullptr;
  HANDLE output_ = nullptr;
  ConsoleCells drawn_{};
  bool drawnOnce_ = false;
  std::string pending_;
};

}  // namespace quilltag
