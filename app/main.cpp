// The door's program: wires the Linux platform in and runs the door for one caller.

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "door/startup.h"
#include "platform/failure.h"
#include "platform/linux/linux_platform.h"
#include "session/command_line.h"
#include "session/diagnostic_log.h"
#include "session/program_info.h"
#include "session/session.h"

int main(int argc, char** argv) {
  switch (quilltag::InfoRequested(argc, argv)) {
    case quilltag::InfoRequest::kHelp:
      std::fputs(quilltag::UsageText().c_str(), stdout);
      return 0;
    case quilltag::InfoRequest::kVersion:
      std::fputs(quilltag::VersionText().c_str(), stdout);
      return 0;
    case quilltag::InfoRequest::kNone:
      break;
  }
  quilltag::LinuxPlatform platform;
  if (const char* scale = std::getenv("QUILLTAG_TIME_SCALE")) {
    platform.clock.SetTimeScale(std::atof(scale));
  }
  quilltag::Session session(platform.clock, platform.console, platform.callerLink);
  session.signals = &platform.signals;
  session.utf8Link = &platform.callerLink;
  session.wallWatch = &platform.wallWatch;
  session.local.screenWatcher = &platform.console;
  session.local.plainLines = &platform.console;
  platform.Attach(session.local.screen);
  session.options.CommandTail = quilltag::CommandTailFrom(argc, argv);
  for (int i = 1; i < argc; ++i) (session.options.CommandTailAsTyped += argv[i]) += ' ';
  try {
    quilltag::RunDoor(session);
  } catch (const quilltag::SessionEnd&) {
    // The normal way out, and every ExitDoor.
  } catch (const quilltag::ImmediateExit&) {
    // The fatal trap and the missing FOSSIL driver end at once.
  } catch (const std::exception& failure) {
    // Nothing may end the door with another status: the BBS takes the line back either way. The
    // sysop still learns what broke.
    quilltag::WriteDiagnostic(session.diagnostics,
                              std::string("ended by an unexpected failure: ") + failure.what());
  }
  platform.Shutdown();
  return 0;
}
