#include "doorinfo/field_locator.h"

#include "platform/failure.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

// Two characters from position `first` (counting from 1), or fewer where the text ends.
int16_t Piece(std::string_view text, size_t first) {
  std::string_view piece = first <= text.size() ? text.substr(first - 1, 2) : std::string_view();
  return ToInt16(NumericValue(piece));
}

}  // namespace

FieldLocator ParseFieldLocator(std::string_view text) {
  return {Piece(text, 1), Piece(text, 4), Piece(text, 7)};
}

std::string CutValue(std::string_view line, const FieldLocator& field) {
  if (field.column <= 0 || field.length < 0) {
    throw DoorFailure("a locator of column " + std::to_string(field.column) + " and length " +
                      std::to_string(field.length) +
                      " names no value (column 1 or more, length "
                      "0 or more)");
  }
  size_t start = static_cast<size_t>(field.column) - 1;
  if (start >= line.size()) return {};
  return std::string(line.substr(start, static_cast<size_t>(field.length)));
}

}  // namespace quilltag
