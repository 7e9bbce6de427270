#pragma once

#include <cstddef>
#include <string_view>

#include "session/session.h"

namespace quilltag {

// Renders on the local screen, through its ANSI interpreter, the bytes that were just sent to the
// caller; every run of them (at most a line, ended by any control byte) passes the checkpoint
// first. An unfinished sequence is dropped at the end of the call: each output call stands alone
// on the local screen. May end the session (see Checkpoint).
void AnsiToScreen(CallerOutput& out, std::string_view text);

// What AnsiToScreen does for text of that many bytes when nothing reads the screen: the poll
// point, and the checkpoint for every run, nothing rendered. May end the session.
void PassCheckpoints(PollPoint& poll, size_t bytes);

// Whether anything may read the screen model later; when nothing does, AnsiToScreen renders
// nothing.
bool ScreenModelRead(const LocalScreen& local);

}  // namespace quilltag
