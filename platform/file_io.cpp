#include "platform/file_io.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#include "platform/failure.h"
#include "platform/kill_point.h"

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

// Gives the file open as fd (named tempPath in failures) the given owner and group where the
// process may give a file away (as root); any other process keeps its own, as before.
void GiveOwner(int fd, const std::string& tempPath, const struct stat& owner) {
  struct stat made {};
  if (::fstat(fd, &made) != 0) ThrowFileFailure("stat", tempPath);
  if (made.st_uid == owner.st_uid && made.st_gid == owner.st_gid) return;
  if (::fchown(fd, owner.st_uid, owner.st_gid) != 0 && (errno != EPERM || ::geteuid() == 0)) {
    ThrowFileFailure("chown", tempPath);
  }
}

// The new file takes the owner, group and mode of the file it replaces, or, when there is none,
// the folder's owner and group, so that a file replaced by root (the sysop's tool at a root
// shell) stays writable by the user the door runs as. A mode given wins over the old file's.
void TakeOverOwnership(int fd, const std::string& path, const std::string& tempPath,
                       std::optional<mode_t> mode) {
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    GiveOwner(fd, tempPath, old);
    if (!mode) mode = old.st_mode & 07777;
  } else {
    GiveFolderOwner(fd, path);
  }
  // After the chown, which clears the set-id bits.
  if (mode && ::fchmod(fd, *mode) != 0) ThrowFileFailure("chmod", tempPath);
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

std::string FileBehind(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  return resolved ? std::string(resolved.get()) : path;
}

std::optional<LinkedFile> FileBehindLink(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return std::nullopt;
  auto resolve = [](const std::string& name) -> std::optional<std::string> {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(name.c_str(), nullptr),
                                                         &std::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
  };
  auto split = [](const std::string& behind) -> std::optional<LinkedFile> {
    size_t slash = behind.rfind('/');
    if (slash == std::string::npos) return std::nullopt;
    return LinkedFile{slash == 0 ? "/" : behind.substr(0, slash), behind.substr(slash + 1)};
  };
  if (std::optional<std::string> behind = resolve(path)) return split(*behind);
  // A link to a file not made yet (the wall before its first caller): the folder it names.
  std::string target(static_cast<size_t>(info.st_size > 0 ? info.st_size : 4096), '\0');
  ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
  if (length <= 0 || static_cast<size_t>(length) > target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(length));
  if (target.front() != '/') target = FolderOf(path) + "/" + target;
  std::optional<LinkedFile> named = split(target);
  if (!named || named->name.empty()) return std::nullopt;
  std::optional<std::string> folder = resolve(named->folder);
  if (!folder) return std::nullopt;
  return LinkedFile{*folder, named->name};
}

void GiveFolderOwner(int fd, const std::string& path) {
  struct stat folder {};
  if (::stat(FolderOf(path).c_str(), &folder) == 0) GiveOwner(fd, path, folder);
}

namespace {

void ReplaceWithoutFolderFlush(const std::string& path, const std::string& tempPath,
                               std::string_view content, std::optional<mode_t> mode,
                               FileHandle* lockedNew) {
  // A temporary file left by a process killed mid-step is replaced, never written through.
  if (::unlink(tempPath.c_str()) != 0 && errno != ENOENT) ThrowFileFailure("remove", tempPath);
  FileHandle temp(::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!temp.IsOpen()) ThrowFileFailure("create", tempPath);
  try {
    TakeOverOwnership(temp.Get(), path, tempPath, mode);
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
    KillPoint("written", path);
  } catch (...) {
    temp.Close();
    int saved_errno = errno;
    ::unlink(tempPath.c_str());
    errno = saved_errno;
    throw;
  }
  if (lockedNew != nullptr) *lockedNew = std::move(temp);
}

}  // namespace

void ReplaceFile(const std::string& path, const std::string& tempPath, std::string_view content,
                 std::optional<mode_t> mode, FileHandle* lockedNew) {
  ReplaceWithoutFolderFlush(path, tempPath, content, mode, lockedNew);
  // The rename itself reaches the disk with the folder.
  FileHandle folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.IsOpen()) ::fsync(folder.Get());
}

void ReplaceFileAhead(const std::string& path, const std::string& tempPath,
                      std::string_view content) {
  ReplaceWithoutFolderFlush(path, tempPath, content, std::nullopt, nullptr);
}

void AppendAfter(const std::string& path, size_t keptBytes, std::string_view bytes) {
  FileHandle file(::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!file.IsOpen()) ThrowFileFailure("open", path);
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) ThrowFileFailure("stat", path);
  if (!S_ISREG(info.st_mode)) throw DoorFailure(path + ": not a regular file");
  const auto kept = static_cast<off_t>(keptBytes);
  if (info.st_size != kept && ::ftruncate(file.Get(), kept) != 0) {
    ThrowFileFailure("truncate", path);
  }
  if (::lseek(file.Get(), kept, SEEK_SET) < 0) ThrowFileFailure("seek", path);
  try {
    WriteAll(file.Get(), bytes, path);
    if (::fdatasync(file.Get()) != 0) ThrowFileFailure("sync", path);
  } catch (const DoorFailure&) {
    // A part written is taken back, so the file ends with whole records.
    int saved_errno = errno;
    [[maybe_unused]] int cut = ::ftruncate(file.Get(), kept);
    errno = saved_errno;
    throw;
  }
  KillPoint("appended", path);
}

}  // namespace quilltag
