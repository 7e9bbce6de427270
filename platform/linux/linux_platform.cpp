#include "platform/linux/linux_platform.h"

#include "platform/linux/signals.h"

namespace quilltag {

LinuxPlatform::LinuxPlatform() {
  clock.SetWakeFd(InstallSignalHandlers(signals));
  clock.Watch(&console);
  clock.Watch(&callerLink);
  clock.Watch(&wallWatch);
  link.SetSignalFlags(&signals);
  link.SetClock(&clock);
  // A stdio door runs on the caller's terminal: nothing is drawn on standard output until the
  // door knows its caller is elsewhere.
  console.HoldUntilCallerKnown();
  link.SetOnStdioCaller([this] { console.SetCallerOwnsStdio(); });
  link.SetOnCallerElsewhere([this] { console.SetCallerElsewhere(); });
  clock.SetBeforeWait([this] {
    link.Flush();
    if (screen_ != nullptr) console.Refresh(*screen_);
  });
}

LinuxPlatform::~LinuxPlatform() {
  Shutdown();
  RestoreDefaultSignalHandlers();  // the handlers must not outlive the flags they set
}

void LinuxPlatform::Attach(const ScreenModel& screen) {
  screen_ = &screen;
}

void LinuxPlatform::Shutdown() {
  // What the door wrote after its last wait (the status line's last second, a closing notice)
  // is drawn before the terminal is given back.
  if (screen_ != nullptr) console.Refresh(*screen_);
  link.SerialClose();
  console.Shutdown();
}

}  // namespace quilltag
