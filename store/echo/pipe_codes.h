#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// The wall's colour codes (a backquote and one character, foreground only) and the pipe codes of
// the oneliner network ("|00"-"|15" foreground in the PC colour order, "|16"-"|23" background).

// The text with each colour code written as the pipe code of the colour the door shows for it:
// `1-`9 are |01-|09, `0 |10, `! |11, `@ |12, `# |13, `$ |14, `% |15, any other character light
// grey (|07). A backquote that ends a text of more than one character is dropped, as the door
// drops it when drawing.
std::string ColorCodesToPipeCodes(std::string_view text);

// The text as the wall shows it: foreground pipe codes become colour codes (|00, black, which the
// wall cannot show on its black ground, becomes dark grey), background codes are dropped (an
// entry is always drawn on the wall's own ground), and a backquote of the text becomes an
// apostrophe so that it cannot start a colour code nobody typed. A bar not followed by two digits
// of a code stays as it is.
std::string PipeCodesToColorCodes(std::string_view text);

// The text without its colour codes (a trailing lone backquote goes too).
std::string WithoutColorCodes(std::string_view text);

}  // namespace quilltag
