#pragma once

#include <string>

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// The wall entry as the plain-text wall reads it: "n. signature: text", colour codes, control
// bytes and the blanks at the ends of each part left out; empty for an entry that was never
// written.
std::string PlainWallLine(int place, const std::string& sig, const std::string& text);

// The plain-text wall (/T), for callers who read the screen top to bottom (a screen reader, a
// terminal without ANSI): the wall's lines as numbered plain lines and one prompt line, a posting
// asked for line by line; from here on nothing sent to the caller holds an escape sequence or a
// control byte other than the line ends. Does not return: the session ends from here.
[[noreturn]] void PlainWallLoop(Session& s, WallStore& store);

}  // namespace quilltag
