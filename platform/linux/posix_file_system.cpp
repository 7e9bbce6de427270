/*
 * POSIX versions of file queries and of OpenFile, a wrapper around a descriptor kept as intptr_t,
 * with kNone meaning closed. LookAt and Facts turn stat results into FileFacts and return a
 * default FileFacts on failure. Optional reasons come from Say, which adds the strerror text of
 * errno. RenameOver flushes the target's folder after the rename so that the new name itself
 * reaches the disk.
 */
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "platform/file_system.h"

namespace quilltag {

const char* const kFolderSeparators = "/";
namespace {

void Say(std::string* reason, const std::string& what) {
  if (reason != nullptr) *reason = what + ": " + std::strerror(errno);
}

int64_t Nanoseconds(const struct timespec& time) {
  // tv_sec 2 with tv_nsec 5 gives 2000000005.
  return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

FileFacts FactsOf(const struct stat& info) {
  FileFacts facts;
  if (S_ISREG(info.st_mode)) {
    facts.kind = FileKind::Regular;
  } else if (S_ISDIR(info.st_mode)) {
    facts.kind = FileKind::Folder;
  } else if (S_ISLNK(info.st_mode)) {
    facts.kind = FileKind::Link;
  } else {
    facts.kind = FileKind::Other;
  }
  facts.size = static_cast<uint64_t>(info.st_size);
  facts.modifiedNanoseconds = Nanoseconds(info.st_mtim);
  facts.changedNanoseconds = Nanoseconds(info.st_ctim);
  facts.device = static_cast<uint64_t>(info.st_dev);
  facts.fileNumber = static_cast<uint64_t>(info.st_ino);
  return facts;
}

int Fd(intptr_t native) {
  return static_cast<int>(native);
}

}  // namespace

FileFacts LookAt(const std::string& path, Links links) {
  struct stat info {};
  // Follow reports what a link leads to; otherwise lstat reports the link itself.
  int result = links == Links::Follow ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
  if (result != 0) return {};
  return FactsOf(info);
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    Close();
    native_ = other.Release();
  }
  return *this;
}

OpenFile OpenFile::Open(const std::string& path, OpenWay way, std::string* reason) {
  int flags = O_CLOEXEC | O_NONBLOCK | (way.write ? O_RDWR : O_RDONLY);
  if (way.write && way.create) flags |= O_CREAT;
  // O_EXCL makes the open fail when the name already exists.
  if (way.write && way.createNew) flags |= O_CREAT | O_EXCL;
  if (way.write && way.truncate) flags |= O_TRUNC;
  if (way.write && way.append) flags |= O_APPEND;
  if (way.refuseLinks) flags |= O_NOFOLLOW;
  // The 0666 mode applies only to a new file and is reduced by the umask.
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    Say(reason, "cannot open " + path);
    return {};
  }
  // Opened without waiting (a FIFO); read and written as an ordinary file from here on.
  int status = ::fcntl(fd, F_GETFL);
  if (status >= 0) ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
  return OpenFile(fd);
}

std::optional<size_t> OpenFile::Read(char* buffer, size_t size) {
  for (;;) {
    ssize_t got = ::read(Fd(native_), buffer, size);
    // A return of 0 means end of file.
    if (got >= 0) return static_cast<size_t>(got);
    if (errno != EINTR) return std::nullopt;
  }
}

bool OpenFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(Fd(native_), bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

bool OpenFile::SeekTo(uint64_t offset) {
  return ::lseek(Fd(native_), static_cast<off_t>(offset), SEEK_SET) >= 0;
}

bool OpenFile::Truncate(uint64_t size) {
  return ::ftruncate(Fd(native_), static_cast<off_t>(size)) == 0;
}

bool OpenFile::Flush() {
  return ::fsync(Fd(native_)) == 0;
}

FileFacts OpenFile::Facts() const {
  struct stat info {};
  if (::fstat(Fd(native_), &info) != 0) return {};
  return FactsOf(info);
}

void OpenFile::Close() {
  if (native_ != kNone) ::close(Fd(native_));
  native_ = kNone;
}

std::optional<std::vector<std::string>> ListFolder(const std::string& folder) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.c_str()), ::closedir);
  if (!dir) return std::nullopt;
  std::vector<std::string> names;
  // readdir returns null both at the end and on an error, so errno is cleared before each call and
  // only a nonzero value marks the error.
  errno = 0;
  while (const struct dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
    errno = 0;
  }
  if (errno != 0) return std::nullopt;
  return names;
}

bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  // An existing name that is not a folder counts as failure.
  return errno == EEXIST && LookAt(path).kind == FileKind::Folder;
}

bool RemoveFile(const std::string& path) {
  // A file that is already missing counts as removed.
  return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool RenameOver(const std::string& from, const std::string& to, std::string* reason) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    Say(reason, "cannot rename " + from + " to " + to);
    return false;
  }
  if (!FlushFolder(FolderOf(to))) {
    Say(reason, "cannot flush the folder of " + to);
    return false;
  }
  return true;
}

bool FlushFolder(const std::string& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // fsync on the folder's descriptor commits its entries, such as a renamed name.
  bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

}  // namespace quilltag
