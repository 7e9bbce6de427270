/*
 * Turns seconds since the epoch into calendar parts in UTC or local time through the reentrant
 * gmtime_r and localtime_r, counting the year from 1900 and the month from 0; a conversion that
 * fails gives nullopt.
 */
#include <ctime>

#include "platform/calendar.h"

namespace quilltag {
namespace {

CalendarTime PartsOf(const struct tm& parts, long offset) {
  CalendarTime time;
  time.year = parts.tm_year + 1900;
  time.month = parts.tm_mon + 1;
  time.day = parts.tm_mday;
  time.hour = parts.tm_hour;
  time.minute = parts.tm_min;
  time.second = parts.tm_sec;
  time.weekday = parts.tm_wday;
  time.utcOffsetSeconds = offset;
  return time;
}

}  // namespace

std::optional<CalendarTime> UtcCalendar(int64_t epochSeconds) {
  time_t seconds = static_cast<time_t>(epochSeconds);
  struct tm parts {};
  if (::gmtime_r(&seconds, &parts) == nullptr) return std::nullopt;
  return PartsOf(parts, 0);
}

std::optional<CalendarTime> LocalCalendar(int64_t epochSeconds) {
  time_t seconds = static_cast<time_t>(epochSeconds);
  struct tm parts {};
  if (::localtime_r(&seconds, &parts) == nullptr) return std::nullopt;
  // tm_gmtoff is the local offset east of UTC in seconds.
  return PartsOf(parts, parts.tm_gmtoff);
}

}  // namespace quilltag
