/*
 * Owns one descriptor and closes it when the handle dies. A move hands the descriptor over through
 * Release, leaving the source at -1, and copying is refused, so no two handles close the same
 * descriptor.
 */
#pragma once

#include <unistd.h>

namespace quilltag {

// An open file descriptor, closed when it goes out of scope.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept : fd_(other.Release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    // Self-move is skipped, since Close would shut the very descriptor that Release then hands
    // back.
    if (this != &other) {
      Close();
      fd_ = other.Release();
    }
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { Close(); }

  int Get() const { return fd_; }
  bool IsOpen() const { return fd_ >= 0; }
  int Release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

}  // namespace quilltag
