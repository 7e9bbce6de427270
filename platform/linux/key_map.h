#pragma once

#include <string>

namespace quilltag {

// The key the door reads for one key from the terminal as ncursesw's get_wch reports it:
// `isKeyCode` true for a KEY_* code, false for a character. Ordinary keys become one code page
// 437 byte (Enter 13, Backspace 8); cursor and function keys become code 0 and the PC scan code.
// Keys the door has no use for give an empty text.
std::string TranslateCursesKey(int code, bool isKeyCode);

}  // namespace quilltag
