#include "platform/testing/scripted_wall_watch.h"

#include <limits>

namespace quilltag::testing {

void ScriptedWallWatch::ChangeAt(double time, std::function<void()> whatDone) {
  changes_.push_back({time, std::move(whatDone)});
}

bool ScriptedWallWatch::Start(const std::string& fileName, std::string& detail) {
  if (refuse_) {
    detail = "inotify: No space left on device";
    return false;
  }
  watched_ = fileName;
  return true;
}

bool ScriptedWallWatch::WatchFolder(const std::string& folder, std::string&) {
  folders_.push_back(folder);
  return true;
}

bool ScriptedWallWatch::TakeChange() {
  for (Change& change : changes_) {
    if (change.done || change.time > clock_.Now()) continue;
    change.done = true;
    if (change.whatDone) change.whatDone();
    pending_ = true;
  }
  if (!pending_) return false;
  pending_ = false;
  takenAt_.push_back(clock_.Now());
  return true;
}

double ScriptedWallWatch::NextEventTime() const {
  double next = std::numeric_limits<double>::infinity();
  for (const Change& change : changes_) {
    if (!change.done && change.time > clock_.Now()) next = std::min(next, change.time);
  }
  return next;
}

}  // namespace quilltag::testing
