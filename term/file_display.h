#pragma once

#include <string>

#include "session/session.h"

namespace quilltag {

// Shows a text file (colour codes and ANSI sequences included) to the caller and on the local
// screen, line by line, the lines sent back to back. A file that cannot be read is a failure. May
// end the session (checkpoint, carrier).
void ShowFile(CallerOutput& out, const std::string& fileName);

}  // namespace quilltag
