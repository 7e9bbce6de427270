#pragma once

#include <string>

#include "session/session.h"
#include "term/memoized_output.h"

namespace quilltag {

// Shows a text file (colour codes and ANSI sequences included) to the caller and on the local
// screen, line by line, the lines sent back to back. A file that cannot be read is a failure. May
// end the session (checkpoint, carrier).
void ShowFile(CallerOutput& out, const std::string& fileName);

// The same lines through a memoized output that the caller goes on with and finishes (a backdrop
// and what is drawn over it, kept as one list). May end the session.
void ShowFileThrough(CallerOutput& out, const std::string& fileName, MemoizedOutput& output);

}  // namespace quilltag
