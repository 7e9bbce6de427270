#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag {

// Splits a text with colour codes into the texts of consecutive wall entries of at most width
// bytes each, at most maxParts of them; what does not fit in them is dropped. Parts break after
// a word where they can (the blanks at the break go) and inside a word only when it alone is
// longer than a part; a colour code is never split. A part after the first starts with the
// colour code in force where the one before it ended, since every entry is drawn from the wall's
// own colour. Parts lose their trailing blanks; a part with nothing but blanks and codes is left
// out.
std::vector<std::string> WrapIntoEntries(std::string_view text, size_t width, size_t maxParts);

}  // namespace quilltag
