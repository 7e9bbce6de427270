#pragma once

#include "session/session.h"

namespace quilltag {

// Explains the colour codes on a screen of its own and waits for a key. May end the session (see
// GetKey).
void ShowColorHelp(Session& s);

}  // namespace quilltag
