#include "platform/testing/test_session.h"

#include "session/numeric.h"

namespace quilltag::testing {

std::string TestDoor::Row(int row) const {
  std::array<char, ScreenModel::kCols> buffer;
  return std::string(session.screen.RowBytes(row, buffer));
}

std::string TestDoor::RowText(int row) const {
  return TrimTrailingBlanks(Row(row));
}

}  // namespace quilltag::testing
