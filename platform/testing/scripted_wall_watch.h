#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/virtual_clock.h"
#include "platform/wall_watch.h"

namespace quilltag::testing {

// A wall watch whose changes come at chosen virtual times. Like the real one it wakes the door's
// wait once when a change comes and holds the change until the door takes it.
class ScriptedWallWatch : public WallWatch, public VirtualSource {
 public:
  explicit ScriptedWallWatch(VirtualClock& clock) : clock_(clock) { clock.Watch(this); }

  // A change at the given time; whatDone (another node's posting, say) runs when it comes, before
  // the door can see it.
  void ChangeAt(double time, std::function<void()> whatDone = {});

  bool Start(const std::string& fileName, std::string& detail) override;
  bool WatchFolder(const std::string& folder, std::string& detail) override;
  bool WatchSideFile(const std::string& fileName, std::string& detail) override {
    sideFiles_.push_back(fileName);
    detail.clear();
    return true;
  }
  bool TakeChange() override;
  double NextEventTime() const override;
  bool Ready() const override { return false; }

  // What Start was asked to watch; empty until then.
  const std::string& Watched() const { return watched_; }
  // The message folders WatchFolder was asked to watch.
  const std::vector<std::string>& WatchedFolders() const { return folders_; }
  // The files of the door folder WatchSideFile was asked to watch.
  const std::vector<std::string>& WatchedSideFiles() const { return sideFiles_; }
  // Makes Start fail, as a system out of inotify watches does.
  void RefuseStart() { refuse_ = true; }
  // When the door took each change (virtual times).
  const std::vector<double>& TakenAt() const { return takenAt_; }

 private:
  struct Change {
    double time;
    std::function<void()> whatDone;
    bool done = false;
  };
  VirtualClock& clock_;
  std::vector<Change> changes_;
  std::string watched_;
  std::vector<std::string> folders_;
  std::vector<std::string> sideFiles_;
  bool refuse_ = false;
  bool pending_ = false;
  std::vector<double> takenAt_;
};

}  // namespace quilltag::testing
