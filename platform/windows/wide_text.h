#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// UTF-8 (the door's paths and texts) to UTF-16 (what the wide Windows calls take) and back. Bytes
// that are no UTF-8 become U+FFFD.
std::wstring WideText(std::string_view utf8);
std::string NarrowText(std::wstring_view utf16);

// The system's message for an error code, in UTF-8, without its line end.
std::string SystemMessage(unsigned long error);

}  // namespace quilltag
