#pragma once

#include <string_view>

#include "session/session.h"

namespace quilltag {

// Renders on the local screen, through the session's ANSI interpreter, the bytes that were just
// sent to the caller; every run of them (at most a line, ended by any control byte) passes the
// checkpoint first. An unfinished sequence is dropped at
// the end of the call: each output call stands alone on the local screen. May end the session
// (see Checkpoint).
void AnsiToScreen(Session& s, std::string_view text);

}  // namespace quilltag
