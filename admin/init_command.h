#pragma once

#include <optional>
#include <ostream>
#include <string>

namespace quilltag::admin {

// What `init` is asked for.
struct InitRequest {
  std::string folder;               // the door folder to make
  std::optional<std::string> user;  // the user the BBS runs the door as
  std::string dataDir;              // holds themes/ and examples/ as they are installed
};

// The folder `init` copies from: $QUILLTAG_DATA when set (a source tree holds the same themes/
// and examples/), else where the package installs them.
std::string InstalledDataDir();

// Makes a door folder from the installed files: the themes, the default theme catalogue QTW.DAT
// and the sample door-file descriptions (examples/). A file already in the folder is kept as it
// is, so that init may run again over a folder in use. With a user, the folder and the files the
// door writes belong to that user. Throws DoorFailure when a step fails.
void InitDoorFolder(const InitRequest& request, std::ostream& out);

}  // namespace quilltag::admin
