#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/folder_owner.h"

namespace quilltag::admin {

// Why the tool stops instead of working in the folder after the switch to its owner (or nothing
// when it may go on): one message that names the folder and the command to run instead. args is
// the tool's command line (args[0] the program), folder the door folder's path.
std::optional<std::string> OwnerSwitchRefusal(const OwnerSwitch& result,
                                              const std::vector<std::string>& args,
                                              const std::string& folder);

}  // namespace quilltag::admin
