#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quilltag {

// The numeric value of a text: blanks, tabs and line feeds are skipped wherever they stand; an
// optional sign, digits and a decimal fraction are read up to the first character that cannot
// continue the number (&H and &O introduce hexadecimal and octal digits); no number gives 0.
double NumericValue(std::string_view text);

// Rounds to the nearest whole number, a half going to the even neighbour.
double RoundHalfEven(double value);

// Stores a value in a 16-bit or 32-bit integer, rounding half to even. A value that does not
// fit is an overflow: it throws DoorFailure.
int16_t ToInt16(double value);
int32_t ToInt32(double value);

// A number as text: decimal digits, a minus sign when negative, one leading blank otherwise.
std::string NumberText(long long value);
// The same without the leading blank.
std::string TrimmedNumberText(long long value);

// Trims blanks (byte 32 only) from the ends.
std::string TrimBlanks(std::string_view text);
std::string TrimTrailingBlanks(std::string_view text);
// The first width characters of the text, padded with blanks to exactly width.
std::string PadRight(std::string_view text, int width);

// Letters a-z turned into capitals, every other byte unchanged.
std::string UpperCase(std::string_view text);

// Whether two texts are the same but for the case of letters A-Z.
bool EqualIgnoringCase(std::string_view a, std::string_view b);

}  // namespace quilltag
