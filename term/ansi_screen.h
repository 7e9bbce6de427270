#pragma once

#include <string_view>

#include "session/session.h"

namespace quilltag {

// Renders on the local screen the bytes that were just sent to the caller: plain characters at
// the cursor, colour, clear screen, cursor position and moves, save and restore, clear to end of
// line. Other sequences are dropped; an unfinished sequence is dropped at the end of the call.
void AnsiToScreen(Session& s, std::string_view text);

}  // namespace quilltag
