// quilltag-admin: the sysop's tool for a door folder's walls, themes and logs.

#include <iostream>
#include <string>
#include <vector>

#include "admin/admin_program.h"
#include "platform/folder_owner.h"
#include "platform/linux/inotify_wall_watch.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/signals.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  quilltag::LinuxClock clock;
  // What `web --follow` waits on: the wall's watch and the termination signals.
  quilltag::InotifyWallWatch wallWatch;
  quilltag::SignalFlags signals;
  clock.Watch(&wallWatch);
  quilltag::admin::FollowPlatform follow;
  follow.watch = &wallWatch;
  follow.signals = &signals;
  follow.listenForSignals = [&] { clock.SetWakeFd(quilltag::InstallSignalHandlers(signals)); };
  return quilltag::admin::RunAdmin(args, clock, std::cout, std::cerr, &follow,
                                   &quilltag::BecomeCurrentFolderOwner);
}
