#include "platform/linux/inotify_wall_watch.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

namespace quilltag {
namespace {

// A rename over the name, a write that ends, a removal, and a new name (a link, or a fresh file).
constexpr uint32_t kWatchMask = IN_MOVED_TO | IN_CLOSE_WRITE | IN_DELETE | IN_CREATE;

// N.msg, in any case: a message the tosser stored. Its temporary files and the door's own
// record do not count.
bool IsMessageFileName(const std::string& name) {
  if (name.size() < 5) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".msg";
}

}  // namespace

InotifyWallWatch::~InotifyWallWatch() {
  if (fd_ >= 0) ::close(fd_);
}

bool InotifyWallWatch::Start(const std::string& fileName, std::string& detail) {
  fileName_ = fileName;
  fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) {
    detail = std::string("inotify: ") + std::strerror(errno);
    return false;
  }
  folderWd_ = ::inotify_add_watch(fd_, ".", kWatchMask | IN_ONLYDIR);
  if (folderWd_ < 0) {
    detail = std::string("inotify watch on the door folder: ") + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  FollowLink();
  return true;
}

bool InotifyWallWatch::WatchFolder(const std::string& folder, std::string& detail) {
  if (fd_ < 0) {
    detail = "the wall is not watched";
    return false;
  }
  int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchMask | IN_ONLYDIR);
  if (wd < 0) {
    detail = "inotify watch on " + folder + ": " + std::strerror(errno);
    return false;
  }
  messageFolderWds_.push_back(wd);
  return true;
}

bool InotifyWallWatch::WatchSideFile(const std::string& fileName, std::string& detail) {
  if (fd_ < 0) {
    detail = "the wall is not watched";
    return false;
  }
  // The door folder is watched already: its events are looked at for this name too.
  sideFiles_.push_back(fileName);
  return true;
}

void InotifyWallWatch::FollowLink() {
  for (const Target& target : linkTargets_) {
    if (target.wd != folderWd_) ::inotify_rm_watch(fd_, target.wd);
  }
  linkTargets_.clear();
  struct stat info {};
  if (::lstat(fileName_.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return;
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(fileName_.c_str(), nullptr),
                                                    &::free);
  if (!resolved) return;  // a dangling link: the folder watch sees it when it is mended
  std::string path(resolved.get());
  size_t slash = path.rfind('/');
  std::string folder = slash == 0 ? "/" : path.substr(0, slash);
  int wd = ::inotify_add_watch(fd_, folder.c_str(), kWatchMask | IN_ONLYDIR);
  if (wd < 0) {
    // The door folder's watch still sees the link replaced, but no longer the wall it leads to.
    problem_ = "inotify watch on the linked wall's folder " + folder + ": " + std::strerror(errno);
    return;
  }
  linkTargets_.push_back({wd, path.substr(slash + 1)});
}

void InotifyWallWatch::Drain() {
  if (fd_ < 0) return;
  alignas(inotify_event) char buffer[4096];
  bool linkChanged = false;
  for (;;) {
    ssize_t got = ::read(fd_, buffer, sizeof buffer);
    if (got <= 0) break;  // EAGAIN: drained
    for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      if ((event->mask & IN_Q_OVERFLOW) != 0) {
        changed_ = true;
        continue;
      }
      std::string name = event->len > 0 ? std::string(event->name) : std::string();
      if (event->wd == folderWd_ && name == fileName_) {
        changed_ = true;
        linkChanged = true;
      }
      if (event->wd == folderWd_ &&
          std::find(sideFiles_.begin(), sideFiles_.end(), name) != sideFiles_.end()) {
        changed_ = true;
      }
      for (const Target& target : linkTargets_) {
        if (event->wd == target.wd && name == target.name) changed_ = true;
      }
      if (IsMessageFileName(name) && std::find(messageFolderWds_.begin(), messageFolderWds_.end(),
                                               event->wd) != messageFolderWds_.end()) {
        changed_ = true;
      }
    }
  }
  if (linkChanged) FollowLink();
}

bool InotifyWallWatch::TakeChange() {
  Drain();
  bool changed = changed_;
  changed_ = false;
  return changed;
}

std::string InotifyWallWatch::TakeProblem() {
  return std::exchange(problem_, std::string());
}

void InotifyWallWatch::OnPollHangup() {
  // An inotify descriptor does not hang up; should it fail, the door goes on without live
  // updates rather than waking its poll for ever.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace quilltag
