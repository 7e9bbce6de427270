/*
 * Keeps the last file read in memory and hands it back while an fstat of the newly opened file
 * still matches the identity taken at that read and the file had settled first. Read wraps
 * ReadUpToFailure and rethrows a part-way failure. Opening, reading and the clock go through
 * replaceable calls. One path is kept at a time: another path drops the copy.
 */
#include "platform/kept_file_copy.h"

#include <sys/stat.h>
#include <unistd.h>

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

FileHandle KeptFileCopy::OpenForReading(const std::string& path) {
  return OpenRegularFile(path);
}

long KeptFileCopy::ReadSome(int fd, void* buffer, size_t bytes) {
  return static_cast<long>(::read(fd, buffer, bytes));
}

std::string_view KeptFileCopy::Read(const std::string& path, size_t cap) {
  Result result = ReadUpToFailure(path, cap);
  if (result.failure) std::rethrow_exception(result.failure);
  return result.bytes;
}

KeptFileCopy::Result KeptFileCopy::ReadUpToFailure(const std::string& path, size_t cap) {
  auto identityOf = [](const struct stat& info) {
    return Identity{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
  };
  // Opened every time: a file that can no longer be opened must fail, whatever the copy holds.
  FileHandle file = calls_.open(path);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    throw DoorFailure("stat " + path + ": " + std::strerror(errno));
  }
  // The identity comes from the descriptor just opened, so a file replaced under the same name has
  // another inode and misses the copy.
  if (kept_ && path == path_ && identityOf(info) == identity_) return {bytes_, nullptr};
  // The copy is dropped before anything can throw, so a failed or oversized read never leaves old
  // bytes to be served next time.
  kept_ = false;
  path_.clear();
  bytes_.clear();
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > cap) {
    throw DoorFailure(path + ": larger than " + CapText(cap));
  }
  ++diskReads_;
  char buffer[8192];
  for (;;) {
    long got = calls_.read(file.Get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    // The bytes read so far go back with the failure, but kept_ stays false and path_ empty, so
    // the next call reads from disk again.
    if (got < 0) {
      return {bytes_,
              std::make_exception_ptr(DoorFailure("read " + path + ": " + std::strerror(errno)))};
    }
    if (got == 0) break;
    // bytes_.size() never exceeds cap here, so the subtraction cannot wrap: with cap 10, 8 bytes
    // held and 4 more read, 4 > 2 and a file that grew after the fstat is refused.
    if (static_cast<size_t>(got) > cap - bytes_.size()) {
      bytes_.clear();
      throw DoorFailure(path + ": larger than " + CapText(cap));
    }
    bytes_.append(buffer, static_cast<size_t>(got));
  }
  // Taken before the read: a change made while it read moves the times on, and the next look
  // reads the file again.
  path_ = path;
  identity_ = identityOf(info);
  double now = now_();
  // Example: modified at 100.0 and read at 101.5 gives 1.5 < 3, so nothing is kept and the next
  // call reads again; read at 104.0, the copy is kept.
  kept_ = now - Seconds(info.st_mtim) >= kSettleSeconds &&
          now - Seconds(info.st_ctim) >= kSettleSeconds;
  return {bytes_, nullptr};
}

}  // namespace quilltag
