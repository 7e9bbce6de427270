#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "admin/web_command.h"
#include "platform/clock.h"
#include "platform/folder_owner.h"

namespace quilltag::admin {

// Exit statuses of quilltag-admin.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;    // a file could not be read or changed
inline constexpr int kExitBadUsage = 2;  // the command line was wrong

// The whole program: reads the arguments (args[0] is the program's name), works in the door
// folder (the current one or --dir) and writes its results to out and its messages to err.
// Returns the exit status. follow is what `web --follow` needs of the platform (none: it fails).
// becomeOwner, when given, is called in the door folder before any file of it is opened (every
// command but init): it makes a tool run as root the folder's owner (BecomeCurrentFolderOwner),
// and the tool stops with a message when it could not.
int RunAdmin(const std::vector<std::string>& args, Clock& clock, std::ostream& out,
             std::ostream& err, FollowPlatform* follow = nullptr,
             OwnerSwitch (*becomeOwner)() = nullptr);

}  // namespace quilltag::admin
