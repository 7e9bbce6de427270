#pragma once

#include "platform/linux/inotify_wall_watch.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_serial_kit.h"
#include "platform/linux/ncurses_console.h"
#include "platform/screen_model.h"
#include "platform/signal_flags.h"
#include "platform/utf8_link.h"

namespace quilltag {

// The Linux platform wired together for main: the clock's wait watches the console and the
// caller's link and wakes for signals; before every wait the link's output is written and the
// console redrawn; the console keeps off the terminal until the caller is known to be elsewhere
// (the description's link kind, or the link opened), and gives it up for good when the caller
// takes standard input and output. Build it first (it installs the signal handlers before the
// console can take the terminal, so ncurses adds none of its own), then the Session on its clock,
// console and callerLink (with signals, callerLink and wallWatch handed to it), then Attach; call
// Shutdown on every way out (the destructor does too).
struct LinuxPlatform {
  LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;
  ~LinuxPlatform();

  // Hooks the session's local screen in: the console mirrors it before every wait.
  void Attach(const ScreenModel& screen);
  // Writes out pending output, restores the caller's terminal and the console; safe to call
  // more than once, and on every way out.
  void Shutdown();

  SignalFlags signals;
  LinuxClock clock;
  NcursesConsole console;
  LinuxSerialKit link;
  // The caller's link as the session uses it: the link behind a UTF-8 layer that start-up
  // switches on for /U.
  Utf8Link callerLink{link};
  // The live wall's watch (/L); it watches nothing until start-up starts it.
  InotifyWallWatch wallWatch;

 private:
  // The local screen the console mirrors before every wait, once a session is attached.
  const ScreenModel* screen_ = nullptr;
};

}  // namespace quilltag
