#include "platform/bounded_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/failure.h"

namespace quilltag {
namespace {

const char* KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

[[noreturn]] void Fail(const std::string& step, const std::string& path) {
  throw DoorFailure(step + " " + path + ": " + std::strerror(errno));
}

}  // namespace

std::string CapText(size_t bytes) {
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
    return std::to_string(bytes / (1024 * 1024)) + " MB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KB";
  return std::to_string(bytes) + " bytes";
}

FileHandle TryOpenRegularFile(const std::string& path, int flags, mode_t mode,
                              std::string& problem) {
  // O_NONBLOCK: opening a FIFO returns at once instead of waiting for its other end; the file is
  // refused below before anything is read from it.
  FileHandle file(::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, mode));
  if (!file.IsOpen()) {
    int reason = errno;
    problem =
        reason == ELOOP && (flags & O_NOFOLLOW) != 0 ? "a symbolic link" : std::strerror(reason);
    errno = reason;
    return file;
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    int reason = errno;
    problem = std::strerror(reason);
    file.Close();
    errno = reason;
    return file;
  }
  if (!S_ISREG(info.st_mode)) {
    problem = std::string("not a regular file (") + KindOf(info.st_mode) + ")";
    file.Close();
    errno = EINVAL;
  }
  return file;
}

FileHandle OpenRegularFile(const std::string& path, int flags, mode_t mode) {
  std::string problem;
  FileHandle file = TryOpenRegularFile(path, flags, mode, problem);
  if (!file.IsOpen()) {
    throw DoorFailure(errno == EINVAL ? path + ": " + problem : "open " + path + ": " + problem);
  }
  return file;
}

size_t CheckedSize(int fd, const std::string& path, size_t cap) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) Fail("stat", path);
  if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > cap) {
    throw DoorFailure(path + ": larger than " + CapText(cap));
  }
  return static_cast<size_t>(info.st_size);
}

std::string ReadCapped(int fd, const std::string& path, size_t cap) {
  std::string content;
  char buffer[8192];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      Fail("read", path);
    }
    if (got == 0) return content;
    if (static_cast<size_t>(got) > cap - content.size()) {
      throw DoorFailure(path + ": larger than " + CapText(cap));
    }
    content.append(buffer, static_cast<size_t>(got));
  }
}

std::string ReadBoundedFile(const std::string& path, size_t cap) {
  FileHandle file = OpenRegularFile(path);
  CheckedSize(file.Get(), path, cap);
  return ReadCapped(file.Get(), path, cap);
}

}  // namespace quilltag
