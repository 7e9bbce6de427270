#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/owners.h"

namespace quilltag {

bool SystemGivesFilesOwners() {
  return true;
}

std::optional<Owner> LookUpUser(const std::string& name, std::string& reason) {
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  int error = ::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found);
  if (found == nullptr) {
    reason = error != 0 ? std::string(std::strerror(error)) : "no user named " + name;
    return std::nullopt;
  }
  return Owner{static_cast<uint32_t>(found->pw_uid), static_cast<uint32_t>(found->pw_gid)};
}

std::optional<Owner> OwnerOf(const std::string& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return std::nullopt;
  return Owner{static_cast<uint32_t>(info.st_uid), static_cast<uint32_t>(info.st_gid)};
}

bool GiveOwner(const std::string& path, const Owner& owner, std::string& reason) {
  if (::fchownat(AT_FDCWD, path.c_str(), owner.user, owner.group, AT_SYMLINK_NOFOLLOW) == 0) {
    return true;
  }
  reason = "cannot give " + path + " to its owner: " + std::strerror(errno);
  return false;
}

bool RunsAsRoot() {
  return ::geteuid() == 0;
}

}  // namespace quilltag
