#pragma once

#include <string>
#include <vector>

#include "platform/input_source.h"
#include "platform/wall_watch.h"

namespace quilltag {

// Watches a wall file with inotify. Writers replace the file by renaming a new one over it, so
// the folder is watched, not the file, and its events are filtered on the file's name. When the
// name is a symbolic link, the folder of the file it points to is watched as well (and followed
// again when the link itself is replaced). The descriptor is one more entry of the clock's poll;
// it is drained as soon as the poll finds it readable, so a change waiting for the prompt never
// keeps the poll awake.
class InotifyWallWatch : public WallWatch, public InputSource {
 public:
  InotifyWallWatch() = default;
  InotifyWallWatch(const InotifyWallWatch&) = delete;
  InotifyWallWatch& operator=(const InotifyWallWatch&) = delete;
  ~InotifyWallWatch() override;

  bool Start(const std::string& fileName, std::string& detail) override;
  bool WatchFolder(const std::string& folder, std::string& detail) override;
  bool WatchSideFile(const std::string& fileName, std::string& detail) override;
  bool TakeChange() override;
  std::string TakeProblem() override;

  int PollFd() const override { return fd_; }
  void OnPollReadable() override { Drain(); }
  void OnPollHangup() override;

 private:
  // A watched folder and the name in it that matters.
  struct Target {
    int wd;
    std::string name;
  };
  void Drain();
  // Watches the folder of the file the link points to, when the wall's name is a link.
  void FollowLink();

  int fd_ = -1;
  std::string fileName_;
  int folderWd_ = -1;
  std::vector<Target> linkTargets_;
  std::vector<int> messageFolderWds_;
  std::vector<std::string> sideFiles_;  // in the door folder
  bool changed_ = false;
  std::string problem_;
};

}  // namespace quilltag
