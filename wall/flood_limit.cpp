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

void ShowTooSoon(CallerOutput& output, const ThemeLayout& layout, Clock& clock,
                 int64_t waitSeconds) {
  int64_t minutes = (waitSeconds + 59) / 60;
  // The time of day from which posting is allowed again, to the next whole minute.
  auto allowedAt =
      static_cast<int64_t>(std::ceil((clock.SecondsSinceMidnight() + waitSeconds) / 60.0));
  allowedAt %= 24 * 60;
  const std::string when = TrimmedNumberText(minutes) + (minutes == 1 ? " minute" : " minutes") +
                           ", at " + TwoDigits(allowedAt / 60) + ":" + TwoDigits(allowedAt % 60);
  if (output.PlainText) {
    PrintColor(output, "Not yet! You may post again in " + when + "." + output.CrLf);
    return;
  }
  const int column = layout.MessageColumn;
  const int row = layout.MessageRow;
  GotoXY(output, column, row);
  PrintColor(output, "`7" + std::string(64, ' '));
  GotoXY(output, column + 1, row);
  PrintColor(output, "`4Not yet! `7You may post again in `%" + TrimmedNumberText(minutes) +
                         (minutes == 1 ? " `7minute" : " `7minutes") + ", at `%" +
                         TwoDigits(allowedAt / 60) + ":" + TwoDigits(allowedAt % 60) + "`7.");
}

}  // namespace quilltag
