#pragma once

#include <string>

namespace quilltag {

// What became of a tool started in a folder: a folder belongs to the user whose files are in it,
// and a tool run by root does that user's work with that user's rights, never with root's.
struct OwnerSwitch {
  enum class Outcome {
    kUnchanged,       // not run as root, or run in a folder of root's that only root may write
    kSwitched,        // the process is the folder's owner now, its groups too, for good
    kUnknownOwner,    // the folder belongs to a user number with no user of that number here
    kOthersMayWrite,  // a folder of root's that other users may write: no one to become
    kFailed,          // the owner is known but the switch could not be made (reason says why)
  };
  Outcome outcome = Outcome::kUnchanged;
  std::string user;       // the folder owner's name (kSwitched, kFailed)
  unsigned long uid = 0;  // the folder owner's user number
  unsigned mode = 0;      // the folder's permission bits (kOthersMayWrite)
  std::string reason;     // what failed (kFailed)
};

// When this process runs as root and the current folder belongs to another user, becomes that
// user: its groups (primary and supplementary), then its user number, checked afterwards that
// root cannot be taken back; HOME, USER and LOGNAME become the user's. Anything but kUnchanged
// and kSwitched means the process must not go on in the folder: a failed switch may have been
// made part way.
OwnerSwitch BecomeCurrentFolderOwner();

}  // namespace quilltag
