#pragma once

#include <string>
#include <string_view>

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// Blanks the message line (64 columns from the layout's message place). May end the session (see
// PrintColor).
void ClearMessageLine(Session& s);

// Asks for a text and a signature on the message line and adds them to the wall; returns true when
// a line was posted. May end the session (see EditLine).
bool PostLine(Session& s, WallStore& store);

}  // namespace quilltag
