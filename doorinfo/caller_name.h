#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// A caller's name from the drop file of a BBS that writes UTF-8, as code page 437: used when
// the caller's terminal is UTF-8 (/U). A name that is valid UTF-8 is converted, characters the
// code page lacks becoming '?'; a character the drop-file field cut short at its end is dropped.
// Anything else is taken to be code page 437 already and comes back unchanged.
std::string Utf8NameToCp437(std::string_view name);

// True when the text is well-formed UTF-8 throughout (no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut short at the end).
bool IsWellFormedUtf8(std::string_view text);

}  // namespace quilltag
