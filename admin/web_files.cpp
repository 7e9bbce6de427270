#include "admin/web_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file_handle.h"
#include "platform/file_io.h"

namespace quilltag::admin {
namespace {

constexpr mode_t kNewFileMode = 0644;

// True when the regular file at path holds exactly the content.
bool HoldsAlready(const std::string& path, const struct stat& info, std::string_view content) {
  if (static_cast<size_t>(info.st_size) != content.size()) return false;
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!file.IsOpen()) return false;
  try {
    return ReadToEnd(file.Get(), content.size() + 1, path) == content;
  } catch (const DoorFailure&) {
    return false;
  }
}

}  // namespace

bool PublishFile(const std::string& dir, const std::string& name, std::string_view content) {
  std::string path = dir + "/" + name;
  struct stat old {};
  bool replacing = false;
  if (::lstat(path.c_str(), &old) == 0) {
    if (!S_ISREG(old.st_mode)) {
      throw DoorFailure(path + ": not a regular file; not replaced (move it away, or write the " +
                        "web files into another folder)");
    }
    if (HoldsAlready(path, old, content)) return false;
    replacing = true;
  } else if (errno != ENOENT) {
    ThrowFileFailure("stat", path);
  }
  // Named for this process, so two writers into one folder never share a temporary file.
  std::string tempPath = dir + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
  if (::unlink(tempPath.c_str()) != 0 && errno != ENOENT) ThrowFileFailure("remove", tempPath);
  FileHandle temp(
      ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!temp.IsOpen()) ThrowFileFailure("create", tempPath);
  try {
    if (replacing) {
      // Owner and group first: a change of owner clears the set-id bits the mode then restores.
      if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
          ::fchown(temp.Get(), old.st_uid, old.st_gid) != 0) {
        // Not root: the group alone, where this user belongs to it.
        [[maybe_unused]] int ignored = ::fchown(temp.Get(), static_cast<uid_t>(-1), old.st_gid);
      }
      if (::fchmod(temp.Get(), old.st_mode & 07777) != 0) ThrowFileFailure("chmod", tempPath);
    } else if (::fchmod(temp.Get(), kNewFileMode) != 0) {
      ThrowFileFailure("chmod", tempPath);
    }
    WriteAll(temp.Get(), content, tempPath);
    // No flush to the disk: a reader sees the old file or the new whatever the disk holds, and
    // the files are written anew at every start (a crash that empties one is mended then).
    if (::close(temp.Release()) != 0) ThrowFileFailure("close", tempPath);
    if (::rename(tempPath.c_str(), path.c_str()) != 0) ThrowFileFailure("rename", path);
  } catch (...) {
    temp.Close();
    int saved = errno;
    ::unlink(tempPath.c_str());
    errno = saved;
    throw;
  }
  return true;
}

}  // namespace quilltag::admin
