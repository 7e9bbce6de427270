#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"

namespace quilltag::admin {

// What quilltag-admin check found in a door folder.
struct CheckReport {
  // What the door would do for the caller the drop file describes, one line each.
  std::vector<std::string> findings;
  // Every mistake that would stop the door or lose a caller's posting, one plain sentence each.
  std::vector<std::string> problems;
};

// Reads the current folder as the door started with /N node and /W wall would: the door-file
// description, the drop file it names (when it is there), the link, the theme catalogue and
// every theme's files, the wall file, and what the door's user may write. Changes nothing.
CheckReport CheckDoorFolder(Clock& clock, int node, int wall);

}  // namespace quilltag::admin
