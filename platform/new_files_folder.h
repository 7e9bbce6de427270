#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_handle.h"

namespace quilltag {

// A user of this machine.
struct UserIds {
  std::string name;
  unsigned long uid = 0;
  unsigned long gid = 0;  // the user's primary group
};

// The user of that name, or nothing when there is none. Throws DoorFailure when the user database
// cannot be read.
std::optional<UserIds> FindUser(const std::string& name);

// The name of the user with that number, or the number when there is none.
std::string UserNameOf(unsigned long uid);

// A folder that new files are added to, opened so that nothing found in it is followed: a file
// or link already there under a name to add is kept as it is, and only what was made here may be
// given to another user. A tool run as root may work in it while another user writes it.
class NewFilesFolder {
 public:
  // Opens the folder at the path, making what is missing of it as mkdir -p does. The folder
  // itself is never a symbolic link; a link on the way to it is followed only when it stands in a
  // folder that nobody but this process's user (and root) may write. Throws DoorFailure naming the
  // path when a step fails or a link is refused.
  static NewFilesFolder OpenOrMake(const std::string& path);

  // The folder of that name inside this one, made when missing; a link in its place is refused.
  NewFilesFolder Subfolder(const std::string& name) const;

  // Writes a file of that name when there is none, mode 0755 when executable (else 0644, both
  // less the umask), given to owner when one is named. Returns false, changing nothing, when
  // anything of that name is already there. Throws DoorFailure when a step fails.
  bool AddFile(const std::string& name, std::string_view content, bool executable,
               const UserIds* owner) const;

  // Whether OpenOrMake or Subfolder made the folder itself.
  bool Made() const { return made_; }
  // The folder's owner.
  unsigned long OwnerUid() const;
  // Gives the folder (itself, nothing in it) to the user.
  void GiveTo(const UserIds& owner) const;
  // The owner of the regular file of that name in the folder; nothing for anything else or none.
  std::optional<unsigned long> RegularFileOwner(const std::string& name) const;
  // The folder's path as given, for messages.
  const std::string& Path() const { return path_; }

 private:
  NewFilesFolder(FileHandle fd, std::string path, bool made)
      : fd_(std::move(fd)), path_(std::move(path)), made_(made) {}

  FileHandle fd_;
  std::string path_;
  bool made_ = false;
};

}  // namespace quilltag
