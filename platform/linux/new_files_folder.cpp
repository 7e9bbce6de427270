/*
 * Opens or creates a folder path one name at a time from the root, each step relative to the
 * descriptor of the folder above it, so that no whole path is looked up again once a folder is
 * open. A NewFilesFolder keeps the last folder's descriptor and adds subfolders and files inside
 * it by the same descriptor-relative calls. Every system error becomes a DoorFailure that carries
 * the shown path and the errno text. It also looks users up by name or uid in the password
 * database.
 */
#include "platform/new_files_folder.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/failure.h"
#include "platform/file_io.h"

namespace quilltag {
namespace {

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
[[noreturn]] void Fail(const std::string& what) {
  throw DoorFailure(what + ": " + std::strerror(errno));
}

// With O_NOFOLLOW, opening a symbolic link fails; the one case where a link is followed opens it
// with flags that leave it out.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Whether a link standing in the folder can only have been put there by this process's user or
// root: the folder is theirs and no one else may write it.
bool OnlyOursMayWrite(int folder) {
  // Root or the effective user must own the folder, and its mode must have neither group nor other
  // write bits: a mode of 0775 has S_IWGRP and gives false.
  struct stat info {};
  if (::fstat(folder, &info) != 0) return false;
  bool ours = info.st_uid == 0 || info.st_uid == ::geteuid();
  return ours && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Opens (making it when missing) the folder name inside at; made says whether it was made here.
FileHandle OpenOrMakeIn(int at, const std::string& name, const std::string& shown, bool last,
                        bool& made) {
  made = false;
  // A lost race (mkdirat failing with EEXIST) looks the name up again; if the second pass loses as
  // well, the loop ends and fails with EEXIST.
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat info {};
    if (::fstatat(at, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) Fail(shown);
      if (::mkdirat(at, name.c_str(), 0755) != 0) {
        if (errno == EEXIST) continue;  // made by someone else meanwhile: look again
        Fail(shown);
      }
      made = true;
      FileHandle fd(::openat(at, name.c_str(), kFolderFlags));
      if (!fd.IsOpen()) Fail(shown);
      return fd;
    }
    // A link is followed only when it is not the last name and its folder passes OnlyOursMayWrite;
    // a link as the last name is always refused.
    if (S_ISLNK(info.st_mode)) {
      if (last) {
        throw DoorFailure(shown +
                          " is a symbolic link: name the folder it leads to, or make the door "
                          "folder elsewhere");
      }
      if (!OnlyOursMayWrite(at)) {
        throw DoorFailure(shown +
                          " is a symbolic link in a folder other users may write: name the "
                          "folder it leads to");
      }
      FileHandle fd(::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!fd.IsOpen()) Fail(shown);
      return fd;
    }
    if (!S_ISDIR(info.st_mode)) {
      // Set so that the failure message reads as "not a directory".
      errno = ENOTDIR;
      Fail(shown);
    }
    FileHandle fd(::openat(at, name.c_str(), kFolderFlags));
    if (!fd.IsOpen()) Fail(shown);
    return fd;
  }
  errno = EEXIST;
  Fail(shown);
}

}  // namespace

std::optional<UserIds> FindUser(const std::string& name) {
  // errno is cleared first because getpwnam leaves it unchanged when there is simply no such user;
  // 0, ENOENT and ESRCH all count as not found.
  errno = 0;
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) {
    if (errno != 0 && errno != ENOENT && errno != ESRCH) Fail("user '" + name + "'");
    return std::nullopt;
  }
  return UserIds{name, entry->pw_uid, entry->pw_gid};
}

std::string UserNameOf(unsigned long uid) {
  const passwd* entry = ::getpwuid(static_cast<uid_t>(uid));
  // An unknown uid is shown as its decimal number.
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

NewFilesFolder NewFilesFolder::OpenOrMake(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path whole = fs::absolute(path).lexically_normal();
  FileHandle at(::open("/", kFolderFlags));
  if (!at.IsOpen()) Fail("/");
  std::vector<std::string> names;
  for (const fs::path& part : whole.relative_path()) {
    if (!part.empty() && part != ".") names.push_back(part.string());
  }
  // Each OpenOrMakeIn call resets made, so after the loop it tells only whether the last folder
  // was made.
  bool made = false;
  fs::path shown = "/";
  for (size_t i = 0; i < names.size(); ++i) {
    shown /= names[i];
    if (names[i] == "..") {  // only left at the top, where it is the root itself
      continue;
    }
    at = OpenOrMakeIn(at.Get(), names[i], shown.string(), i + 1 == names.size(), made);
  }
  // The folder keeps the path as the caller gave it, not the normalised one.
  return NewFilesFolder(std::move(at), path, made);
}

NewFilesFolder NewFilesFolder::Subfolder(const std::string& name) const {
  std::string shown = (std::filesystem::path(path_) / name).string();
  bool made = false;
  FileHandle fd = OpenOrMakeIn(fd_.Get(), name, shown, true, made);
  return NewFilesFolder(std::move(fd), shown, made);
}

bool NewFilesFolder::AddFile(const std::string& name, std::string_view content, bool executable,
                             const UserIds* owner) const {
  std::string shown = (std::filesystem::path(path_) / name).string();
  mode_t mode = executable ? 0755 : 0644;
  // O_CREAT with O_EXCL and O_NOFOLLOW never writes over an existing name, a link included: that
  // case returns false instead.
  FileHandle fd(::openat(fd_.Get(), name.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd.IsOpen()) {
    if (errno == EEXIST) return false;
    Fail(shown);
  }
  WriteAll(fd.Get(), content, shown);
  // Ownership changes only after the content is written; if fchown fails, the file stays behind
  // and the call throws.
  if (owner != nullptr &&
      ::fchown(fd.Get(), static_cast<uid_t>(owner->uid), static_cast<gid_t>(owner->gid)) != 0) {
    Fail(shown);
  }
  return true;
}

unsigned long NewFilesFolder::OwnerUid() const {
  struct stat info {};
  if (::fstat(fd_.Get(), &info) != 0) Fail(path_);
  return info.st_uid;
}

void NewFilesFolder::GiveTo(const UserIds& owner) const {
  if (::fchown(fd_.Get(), static_cast<uid_t>(owner.uid), static_cast<gid_t>(owner.gid)) != 0) {
    Fail(path_);
  }
}

std::optional<unsigned long> NewFilesFolder::RegularFileOwner(const std::string& name) const {
  struct stat info {};
  // Gives nullopt for a missing name and for anything that is not a regular file, a link included,
  // since links are not followed.
  if (::fstatat(fd_.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  if (!S_ISREG(info.st_mode)) return std::nullopt;
  return info.st_uid;
}

}  // namespace quilltag
