#include "wall/flood_limit.h"

#include <cmath>
#include <cstdio>

#include "platform/numeric.h"
#include "term/output.h"

namespace quilltag {
namespace {

std::string TwoDigits(int64_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", static_cast<int>(value % 100));
  return text;
}

}  // namespace

void ShowTooSoon(Session& s, int64_t waitSeconds) {
  int64_t minutes = (waitSeconds + 59) / 60;
  // The time of day from which posting is allowed again, to the next whole minute.
  auto allowedAt =
      static_cast<int64_t>(std::ceil((s.clock.SecondsSinceMidnight() + waitSeconds) / 60.0));
  allowedAt %= 24 * 60;
  const int column = s.Layout.MessageColumn;
  const int row = s.Layout.MessageRow;
  GotoXY(s, column, row);
  PrintColor(s, "`7" + std::string(64, ' '));
  GotoXY(s, column + 1, row);
  PrintColor(s, "`4Not yet! `7You may post again in `%" + TrimmedNumberText(minutes) +
                    (minutes == 1 ? " `7minute" : " `7minutes") + ", at `%" +
                    TwoDigits(allowedAt / 60) + ":" + TwoDigits(allowedAt % 60) + "`7.");
}

bool RefuseTooSoon(Session& s, WallStore& store) {
  int64_t wait = store.SecondsBeforePosting(s.caller.UserName, s.options.FloodMinutes);
  if (wait <= 0) return false;
  ShowTooSoon(s, wait);
  return true;
}

}  // namespace quilltag
