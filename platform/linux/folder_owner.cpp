/*
 * Drops root for the owner of the current folder: stat the folder, look up its owner, set the
 * groups, the group and then the user, and prove root cannot be regained before HOME, USER and
 * LOGNAME move over. Each failure becomes kFailed with the step and errno's text.
 */
#include "platform/folder_owner.h"

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace quilltag {
namespace {

OwnerSwitch Failed(OwnerSwitch result, const std::string& step) {
  result.outcome = OwnerSwitch::Outcome::kFailed;
  result.reason = step + ": " + std::strerror(errno);
  return result;
}

// True when nothing of root's rights is left: every user and group number is the owner's and
// asking for root again is refused.
bool RootIsGone(uid_t uid, gid_t gid) {
  uid_t realUser = 0, effectiveUser = 0, savedUser = 0;
  gid_t realGroup = 0, effectiveGroup = 0, savedGroup = 0;
  if (::getresuid(&realUser, &effectiveUser, &savedUser) != 0 ||
      ::getresgid(&realGroup, &effectiveGroup, &savedGroup) != 0) {
    return false;
  }
  if (realUser != uid || effectiveUser != uid || savedUser != uid || realGroup != gid ||
      effectiveGroup != gid || savedGroup != gid) {
    return false;
  }
  // All three calls must fail; any one that succeeds means root's rights are still there.
  return ::setuid(0) != 0 && ::seteuid(0) != 0 && ::setgid(0) != 0;
}

}  // namespace

OwnerSwitch BecomeCurrentFolderOwner() {
  OwnerSwitch result;
  if (::geteuid() != 0) return result;
  struct stat folder {};
  if (::stat(".", &folder) != 0) return Failed(result, "the current folder");
  result.uid = folder.st_uid;
  if (folder.st_uid == 0) {
    // Root's own folder is root's to serve, unless someone else may put a link in it.
    if ((folder.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
      result.outcome = OwnerSwitch::Outcome::kOthersMayWrite;
      // Masked to 07777: permission, setuid, setgid and sticky bits without the file type.
      result.mode = folder.st_mode & 07777;
    }
    return result;
  }

  // getpwuid leaves errno alone when no user has that number, so clearing it first tells a failed
  // lookup from an unknown owner.
  errno = 0;
  const passwd* entry = ::getpwuid(folder.st_uid);
  if (entry == nullptr) {
    if (errno != 0) return Failed(result, "looking up user " + std::to_string(folder.st_uid));
    result.outcome = OwnerSwitch::Outcome::kUnknownOwner;
    return result;
  }
  result.user = entry->pw_name;
  gid_t gid = entry->pw_gid;
  std::string home = entry->pw_dir != nullptr ? entry->pw_dir : "/";

  // Groups first and user last: once setuid has dropped root, initgroups and setgid would be
  // refused.
  if (::initgroups(result.user.c_str(), gid) != 0) return Failed(result, "initgroups");
  if (::setgid(gid) != 0) return Failed(result, "setgid");
  if (::setuid(folder.st_uid) != 0) return Failed(result, "setuid");
  if (!RootIsGone(folder.st_uid, gid)) {
    // EPERM gives Failed a reason to print instead of whatever RootIsGone's calls left in errno.
    errno = EPERM;
    return Failed(result, "root's rights could be taken back after the switch");
  }
  ::setenv("HOME", home.c_str(), 1);
  ::setenv("USER", result.user.c_str(), 1);
  ::setenv("LOGNAME", result.user.c_str(), 1);
  result.outcome = OwnerSwitch::Outcome::kSwitched;
  return result;
}

}  // namespace quilltag
