#pragma once

#include <string>
#include <string_view>

#include "session/session.h"

namespace quilltag {

// The command tail: the arguments joined by single blanks, leading blanks removed, a-z in
// capitals.
std::string CommandTailFrom(int argc, const char* const* argv);

// Reads the options /N /G /P /A /R /S /U /K /W /L /F /H /C /T from the options' CommandTail and
// sets WallFileName.
void ParseCommandLine(SessionOptions& options);

}  // namespace quilltag
