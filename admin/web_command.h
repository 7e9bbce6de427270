#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "platform/signal_flags.h"
#include "platform/wall_watch.h"

namespace quilltag::admin {

// What following a wall needs of the platform: the watch /L uses (its descriptor already among
// the clock's waits) and the termination signals, which wake the clock's wait.
struct FollowPlatform {
  WallWatch* watch = nullptr;
  SignalFlags* signals = nullptr;
  // Installs the signal handlers (only a follower that runs for long wants them).
  std::function<void()> listenForSignals;
};

struct WebRequest {
  std::string dir;  // an absolute path
  int wall = 0;
  std::string theme;  // empty: the door's theme without /G
  bool follow = false;
  bool sample = false;  // ten sample entries instead of the wall
};

// The names of the files the web command writes.
inline constexpr const char* kWebFiles[] = {"wall.css", "wall.js", "index.html", "feed.xml",
                                            "wall.json"};

// Writes the web files of the wall in the current folder into request.dir once; returns how many
// changed. Throws DoorFailure.
int WriteWebFiles(Clock& clock, const WebRequest& request);

// The web command: writes the files once, or with request.follow again after every change of
// the wall until SIGTERM or SIGINT (SIGHUP writes them again at once). A failed rewrite while
// following is reported on err and the following goes on. Returns the exit status.
int RunWeb(Clock& clock, const WebRequest& request, FollowPlatform* platform, std::ostream& out,
           std::ostream& err);

}  // namespace quilltag::admin
