#include "store/wall_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/file_io.h"
#include "store/wall_record.h"

namespace quilltag {
namespace {

// The wall file open and locked, and the name of the file itself: when the wall's name is a link
// (two door folders sharing one wall), the file it leads to.
struct LockedWall {
  FileHandle file;
  std::string target;
};

// Opens the file, or creates it empty (owned as its folder) when it is missing.
FileHandle OpenOrCreate(const std::string& path, int flags) {
  std::string problem;
  FileHandle file = TryOpenRegularFile(path, flags | O_CREAT | O_EXCL, 0666, problem);
  if (file.IsOpen()) {
    GiveFolderOwner(file.Get(), path);
    return file;
  }
  // There already (or a link, which is followed as always): opened as it is.
  return OpenRegularFile(path, flags | O_CREAT, 0666);
}

// Opens the wall file (creating it empty when missing) and locks it. A writer replaces the file by
// renaming a new one over it, so a lock won on a file that has meanwhile been replaced guards
// nothing: then the new file is opened and locked instead.
LockedWall OpenLocked(const std::string& path, bool exclusive, const LockWaitHook& whileWaiting) {
  // Both locks are taken on a file opened for reading: closing a file opened for writing is a
  // change to every live wall watching the folder, which would wake them for nothing. A writer
  // is refused a wall file it may not write, as an open for writing would refuse it.
  for (;;) {
    FileHandle file = OpenOrCreate(path, O_RDONLY);
    if (exclusive && ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
      ThrowFileFailure("open", path);
    }
    WaitForLock(file.Get(), exclusive ? LOCK_EX : LOCK_SH, path, whileWaiting);
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) {
      if (errno == ENOENT) continue;
      ThrowFileFailure("resolve", path);
    }
    struct stat locked {};
    struct stat current {};
    if (::fstat(file.Get(), &locked) != 0) ThrowFileFailure("stat", path);
    if (::stat(resolved.get(), &current) != 0) {
      if (errno == ENOENT) continue;
      ThrowFileFailure("stat", path);
    }
    if (locked.st_dev == current.st_dev && locked.st_ino == current.st_ino) {
      return {std::move(file), resolved.get()};
    }
  }
}

// Under the exclusive lock: reads the file, lets change turn its entries into the new ones,
// replaces the file with them (bytes past the tenth record kept, the file's mode kept) unless
// change says the wall is to stay as it is, and runs whileLocked. Returns the wall's bytes.
std::string RewriteLocked(const std::string& wallPath, const LockWaitHook& whileWaiting,
                          const std::function<bool(WallEntries&)>& change,
                          const std::function<void()>& whileLocked, const RewriteSteps& steps) {
  LockedWall wall = OpenLocked(wallPath, true, whileWaiting);
  const std::string& path = wall.target;
  struct stat info {};
  if (::fstat(wall.file.Get(), &info) != 0) ThrowFileFailure("stat", path);
  // Bytes after the ten records are kept; a file holding more than the cap fails the step.
  std::string old = ReadCapped(wall.file.Get(), path, kTextFileCap);
  if (steps.first) steps.first(old);
  WallEntries entries = DecodeWall(old);
  if (!change(entries)) {
    if (whileLocked) whileLocked();
    return old;
  }
  std::string bytes = EncodeWall(entries, old);
  // The temporary name, beside the file itself, is only ever written by the holder of the lock.
  // The lock on the old file guards nothing once the new one has the name, so the new one comes
  // locked. A link to the wall stays a link.
  if (steps.beforeReplace) steps.beforeReplace(old, bytes);
  FileHandle replaced;
  ReplaceFile(path, path + ".tmp", bytes, info.st_mode & 07777, &replaced);
  if (whileLocked) whileLocked();
  return bytes;
}

}  // namespace

WallEntries ReadWallFile(const std::string& path, const LockWaitHook& whileWaiting,
                         const std::function<void(const WallEntries&)>& whileLocked) {
  LockedWall wall = OpenLocked(path, false, whileWaiting);
  WallEntries entries = DecodeWall(ReadToEnd(wall.file.Get(), kWallBytes, wall.target));
  if (whileLocked) whileLocked(entries);
  return entries;
}

WallEntries RewriteWallFileIf(const std::string& path, const LockWaitHook& whileWaiting,
                              const std::function<bool(WallEntries&)>& change,
                              const std::function<void()>& whileLocked, const RewriteSteps& steps) {
  return DecodeWall(RewriteLocked(path, whileWaiting, change, whileLocked, steps));
}

void ShiftIn(WallEntries& entries, std::string_view signature, std::string_view text) {
  for (size_t k = 1; k < kWallEntries; ++k) {
    entries.sig[k - 1] = std::move(entries.sig[k]);
    entries.text[k - 1] = std::move(entries.text[k]);
  }
  entries.sig[kWallEntries - 1] = signature;
  entries.text[kWallEntries - 1] = text;
}

}  // namespace quilltag
