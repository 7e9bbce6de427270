#pragma once

#include <string>

#include "session/session.h"

namespace quilltag {

// Explains the colour codes on a screen of its own (cleared, the status line drawn again: see
// ClearAndStatus) and waits for a key. May end the session (see GetKey).
void ShowColorHelp(KeyInput& in, const CallerValues& caller, const std::string& programVersion);

}  // namespace quilltag
