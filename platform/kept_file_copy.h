#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace quilltag {

// The bytes of a file that is read again and again (a theme's backdrop, at every redraw), kept
// between reads while the file is still the one that was read: the same device and inode, the
// same size, modification and change times. A copy is kept only once the file had been left
// alone for a few seconds when it was read, so that a change within the file system's time step
// after the read cannot go unseen (a change always moves the change time on, and any later
// write lands in a later step). Otherwise the file is read afresh, as ReadBoundedFile reads it.
class KeptFileCopy {
 public:
  // Seconds since 1970 now (the system's real time unless a test says otherwise).
  using NowFunction = double (*)();
  static double RealNow();
  explicit KeptFileCopy(NowFunction now = RealNow) : now_(now) {}

  // The whole of the regular file at path (at most cap bytes; a link to one is fine), valid until
  // the next call. Throws DoorFailure as ReadBoundedFile does: a missing or unreadable file, one
  // that is not a regular file, one larger than cap.
  std::string_view Read(const std::string& path, size_t cap);

  // How many times a file was read from disk rather than taken from the copy.
  size_t DiskReads() const { return diskReads_; }

  // A file must have been left alone this long before its copy is kept.
  static constexpr double kSettleSeconds = 3.0;

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    timespec changed{};
    bool operator==(const Identity& other) const;
  };

  NowFunction now_;
  std::string path_;
  Identity identity_;
  bool kept_ = false;
  std::string bytes_;
  size_t diskReads_ = 0;
};

}  // namespace quilltag
