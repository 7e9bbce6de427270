#pragma once

#include <string>

namespace quilltag {

// Tells the door when a wall file changed on disk: another node posted, the sysop removed a line
// or cleared the wall. It never blocks; the platform wakes the door's wait when a change comes.
class WallWatch {
 public:
  virtual ~WallWatch() = default;
  // Starts watching the named file in the current folder (and, when the name is a symbolic
  // link, the file it points to). False when the system cannot watch; the reason is in detail.
  virtual bool Start(const std::string& fileName, std::string& detail) = 0;
  // Also counts a message file (*.msg) written, renamed or linked into the given folder as a
  // change: the echo area, where the tosser puts other boards' postings. False when the system
  // cannot watch it; the reason is in detail.
  virtual bool WatchFolder(const std::string& folder, std::string& detail) {
    detail = "no watch on this platform: " + folder;
    return false;
  }
  // Also counts a change of another file in the door folder (the sysop's blocks) as a change.
  // False when the system cannot watch it; the reason is in detail.
  virtual bool WatchSideFile(const std::string& fileName, std::string& detail) {
    detail = "no watch on this platform: " + fileName;
    return false;
  }
  // True once when the file changed since the last call.
  virtual bool TakeChange() = 0;
  // Why part of the watch was given up since the last call (the system refused to watch the
  // folder of the file a linked wall's name points to), once; empty when nothing was. Asked after
  // Start and whenever TakeChange reports a change.
  virtual std::string TakeProblem() { return {}; }
};

}  // namespace quilltag
