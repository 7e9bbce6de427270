#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// The text with every control byte (0-31 and 127) turned into a blank, as wall entries are drawn:
// a value from the drop file can then put no escape sequence, bell or line end on a screen, in
// the log or in the wall file.
std::string BlankControlBytes(std::string_view text);

}  // namespace quilltag
