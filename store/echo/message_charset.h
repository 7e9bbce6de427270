#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// The character set a message names in its CHRS kludge ("\x01CHRS: UTF-8 4", FTS-5003). The wall
// is kept in code page 437: a message in UTF-8 is read into it; any other set, and a message
// without the kludge, is taken as code page 437 as it stands.
bool NamesUtf8(std::string_view body);

// UTF-8 text in code page 437. Control characters (C0 and DEL) stay as they are, for the reader
// to strip; a character the code page lacks becomes '?', and so do the pictures the code page
// shows for its control bytes (a smiley, a note), which cannot stand in a line as those bytes.
std::string Utf8TextToCp437(std::string_view utf8);

}  // namespace quilltag
