#include "platform/kept_file_copy.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/bounded_file.h"
#include "platform/failure.h"

namespace quilltag {
namespace {

double Seconds(const timespec& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace

bool KeptFileCopy::Identity::operator==(const Identity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         SameTime(modified, other.modified) && SameTime(changed, other.changed);
}

double KeptFileCopy::RealNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Seconds(now);
}

std::string_view KeptFileCopy::Read(const std::string& path, size_t cap) {
  auto identityOf = [](const struct stat& info) {
    return Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  };
  if (kept_ && path == path_) {
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
        identityOf(info) == identity_) {
      return bytes_;
    }
  }
  kept_ = false;
  bytes_.clear();
  FileHandle file = OpenRegularFile(path);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    throw DoorFailure("stat " + path + ": " + std::strerror(errno));
  }
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > cap) {
    throw DoorFailure(path + ": larger than " + CapText(cap));
  }
  ++diskReads_;
  bytes_ = ReadCapped(file.Get(), path, cap);
  // Taken before the read: a change made while it read moves the times on, and the next look
  // reads the file again.
  path_ = path;
  identity_ = identityOf(info);
  double now = now_();
  kept_ = now - Seconds(info.st_mtim) >= kSettleSeconds &&
          now - Seconds(info.st_ctim) >= kSettleSeconds;
  return bytes_;
}

}  // namespace quilltag
