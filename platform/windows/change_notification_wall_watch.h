#pragma once

#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/wall_watch.h"

namespace quilltag {

// The live wall on Windows: change notifications on the wall file's folder (and on the echo
// area's folder). A notification says only that something in the folder changed; the wall counts
// as changed when its file is no longer the one last seen (another file, size or times).
class ChangeNotificationWallWatch : public WallWatch {
 public:
  ChangeNotificationWallWatch() = default;
  ChangeNotificationWallWatch(const ChangeNotificationWallWatch&) = delete;
  ChangeNotificationWallWatch& operator=(const ChangeNotificationWallWatch&) = delete;
  ~ChangeNotificationWallWatch() override;

  bool Start(const std::string& fileName, std::string& detail) override;
  // Any file made, renamed or written in the folder counts: the notification does not name the
  // file, so other files than *.msg count too.
  bool WatchFolder(const std::string& folder, std::string& detail) override;
  bool TakeChange() override;

  // The notification handles, signalled when a change may have come: for the door's one wait.
  const std::vector<void*>& ChangeEvents() const { return events_; }

 private:
  std::string fileName_;
  FileFacts seen_;
  // The first is the wall file's folder once started; the echo area's follows.
  std::vector<void*> events_;
  bool started_ = false;
};

}  // namespace quilltag
