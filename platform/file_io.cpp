#include "platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/failure.h"

namespace quilltag {
namespace {

// Holds SIGXFSZ back while a write runs, so that a file-size limit makes the write fail with
// EFBIG (a failure for the error trap) instead of terminating the door mid-step.
class FileSizeSignalBlock {
 public:
  FileSizeSignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGXFSZ);
    sigprocmask(SIG_BLOCK, &set, &saved_);
  }
  ~FileSizeSignalBlock() {
    if (!sigismember(&saved_, SIGXFSZ)) {
      // Discard a SIGXFSZ raised by our own write before the old mask lets it through.
      sigset_t set;
      sigemptyset(&set);
      sigaddset(&set, SIGXFSZ);
      sigset_t pending;
      if (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ)) {
        timespec zero{};
        int saved_errno = errno;
        sigtimedwait(&set, nullptr, &zero);
        errno = saved_errno;
      }
    }
    sigprocmask(SIG_SETMASK, &saved_, nullptr);
  }
  FileSizeSignalBlock(const FileSizeSignalBlock&) = delete;
  FileSizeSignalBlock& operator=(const FileSizeSignalBlock&) = delete;

 private:
  sigset_t saved_;
};

std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

void ThrowFileFailure(std::string_view step, std::string_view path) {
  std::string what(step);
  what += " ";
  what += path;
  what += ": ";
  what += std::strerror(errno);
  throw DoorFailure(what);
}

std::string ReadToEnd(int fd, size_t maxBytes, std::string_view path) {
  std::string content;
  char buffer[4096];
  while (content.size() < maxBytes) {
    size_t want = std::min(sizeof buffer, maxBytes - content.size());
    ssize_t got = ::read(fd, buffer, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      ThrowFileFailure("read", path);
    }
    if (got == 0) break;
    content.append(buffer, static_cast<size_t>(got));
  }
  return content;
}

void WriteAll(int fd, std::string_view bytes, std::string_view path) {
  FileSizeSignalBlock block;
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0) {
      if (errno == EINTR) continue;
      ThrowFileFailure("write", path);
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
}

bool ReadWholeFile(const std::string& path, std::string& content, size_t cap) {
  try {
    content = ReadBoundedFile(path, cap);
  } catch (const DoorFailure&) {
    return false;
  }
  return true;
}

void ReplaceFile(const std::string& path, const std::string& tempPath, std::string_view content,
                 std::optional<mode_t> mode, FileHandle* lockedNew) {
  // A temporary file left by a process killed mid-step is replaced, never written through.
  if (::unlink(tempPath.c_str()) != 0 && errno != ENOENT) ThrowFileFailure("remove", tempPath);
  FileHandle temp(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!temp.IsOpen()) ThrowFileFailure("create", tempPath);
  try {
    if (mode && ::fchmod(temp.Get(), *mode) != 0) ThrowFileFailure("chmod", tempPath);
    WriteAll(temp.Get(), content, tempPath);
    if (::fsync(temp.Get()) != 0) ThrowFileFailure("sync", tempPath);
    if (lockedNew != nullptr) {
      while (::flock(temp.Get(), LOCK_EX) != 0) {
        if (errno != EINTR) ThrowFileFailure("lock", tempPath);
      }
    } else if (::close(temp.Release()) != 0) {
      ThrowFileFailure("close", tempPath);
    }
    if (::rename(tempPath.c_str(), path.c_str()) != 0) ThrowFileFailure("rename", path);
  } catch (...) {
    temp.Close();
    int saved_errno = errno;
    ::unlink(tempPath.c_str());
    errno = saved_errno;
    throw;
  }
  if (lockedNew != nullptr) *lockedNew = std::move(temp);
  // The rename itself reaches the disk with the folder.
  FileHandle folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen()) ::fsync(folder.Get());
}

}  // namespace quilltag
