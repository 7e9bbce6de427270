#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quilltag {

// Where a value stands in the drop file: "LL CC NN" gives its line, first column and length.
struct FieldLocator {
  int16_t line = 0;
  int16_t column = 0;
  int16_t length = 0;

  // Optional values are read only when all three numbers are greater than 0.
  bool Given() const { return line > 0 && column > 0 && length > 0; }
};

// Reads characters 1-2, 4-5 and 7-8 of a description line, each by itself as a number.
FieldLocator ParseFieldLocator(std::string_view text);

// The piece of a drop-file line the locator names, shortened where the line ends earlier and
// empty when the column lies beyond it. A column of 0 or less or a negative length throws
// DoorFailure.
std::string CutValue(std::string_view line, const FieldLocator& field);

}  // namespace quilltag
