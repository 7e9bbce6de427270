#include "door/testing/test_session.h"

#include "platform/numeric.h"
#include "session/timer.h"

namespace quilltag::testing {

std::string TestDoor::Row(int row) const {
  std::array<char, ScreenModel::kCols> buffer;
  return std::string(session.local.screen.RowBytes(row, buffer));
}

void TestDoor::StartCountdown(int32_t minutes, int32_t seconds) {
  session.caller.MinutesLeft = minutes;
  session.caller.SecondsLeft = seconds;
  InstallTimer(session);
  TimerOn(session);
}

std::string TestDoor::RowText(int row) const {
  return TrimTrailingBlanks(Row(row));
}

}  // namespace quilltag::testing
