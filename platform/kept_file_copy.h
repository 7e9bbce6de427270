#pragma once

#include <sys/types.h>

#include <cstddef>
#include <ctime>
#include <exception>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace quilltag {

// The bytes of a file that is read again and again (a theme's backdrop, at every redraw), kept
// between reads while the file is still the one that was read: the same device and inode, the
// same size, modification and change times. A copy is kept only once the file had been left
// alone for a few seconds when it was read, so that a change within the file system's time step
// after the read cannot go unseen (a change always moves the change time on, and any later
// write lands in a later step). Otherwise the file is read afresh, as ReadBoundedFile reads it.
// The file is opened every time, so a file that can no longer be opened fails as it would
// without a copy; only the reading is saved.
class KeptFileCopy {
 public:
  // Seconds since 1970 now (the system's real time unless a test says otherwise).
  using NowFunction = double (*)();
  static double RealNow();
  // The calls the file is opened and read through (a test puts failing ones in their place).
  struct FileCalls {
    // As OpenRegularFile for reading: throws DoorFailure.
    FileHandle (*open)(const std::string& path);
    // As read(2).
    long (*read)(int fd, void* buffer, size_t bytes);
  };
  // The real ones.
  static FileHandle OpenForReading(const std::string& path);
  static long ReadSome(int fd, void* buffer, size_t bytes);

  explicit KeptFileCopy(NowFunction now = RealNow) : now_(now) {}
  KeptFileCopy(NowFunction now, FileCalls calls) : now_(now), calls_(calls) {}

  // A read of the file: its bytes, or, when a read failed part-way, the bytes read before it and
  // the failure (DoorFailure).
  struct Result {
    std::string_view bytes;
    std::exception_ptr failure;
  };

  // The whole of the regular file at path (at most cap bytes; a link to one is fine), valid until
  // the next call. Throws DoorFailure as ReadBoundedFile does: a missing or unreadable file, one
  // that is not a regular file, one larger than cap, a failed read.
  std::string_view Read(const std::string& path, size_t cap);
  // The same, but a read failing part-way hands back what came before it with the failure.
  Result ReadUpToFailure(const std::string& path, size_t cap);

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
  FileCalls calls_{OpenForReading, ReadSome};
  std::string path_;
  Identity identity_;
  bool kept_ = false;
  std::string bytes_;
  size_t diskReads_ = 0;
};

}  // namespace quilltag
