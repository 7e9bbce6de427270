/*
 * Converts seconds since 1970 into calendar parts, either in UTC or in the machine's local time,
 * by way of Windows FILETIME and SYSTEMTIME. UtcParts turns the seconds into 100 ns ticks since
 * 1601 and then into a SYSTEMTIME. LocalCalendar passes that through the time zone and measures
 * the UTC offset as the difference between the two times in seconds.
 */
#include <windows.h>

#include <ctime>

#include "platform/calendar.h"

namespace quilltag {
namespace {

CalendarTime PartsOf(const SYSTEMTIME& parts, long offset) {
  CalendarTime time;
  time.year = parts.wYear;
  time.month = parts.wMonth;
  time.day = parts.wDay;
  time.hour = parts.wHour;
  time.minute = parts.wMinute;
  time.second = parts.wSecond;
  time.weekday = parts.wDayOfWeek;
  time.utcOffsetSeconds = offset;
  return time;
}

bool UtcParts(int64_t epochSeconds, SYSTEMTIME& parts) {
  // A time before 1970 yields no calendar at all.
  if (epochSeconds < 0) return false;
  uint64_t ticks = (static_cast<uint64_t>(epochSeconds) + 11644473600ULL) * 10000000ULL;
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(ticks);
  time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return FileTimeToSystemTime(&time, &parts) != 0;
}

int64_t SecondsOf(const SYSTEMTIME& parts) {
  FILETIME time;
  if (!SystemTimeToFileTime(&parts, &time)) return 0;
  uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  return static_cast<int64_t>(ticks / 10000000ULL) - 11644473600LL;
}

}  // namespace

std::optional<CalendarTime> UtcCalendar(int64_t epochSeconds) {
  SYSTEMTIME parts{};
  if (!UtcParts(epochSeconds, parts)) return std::nullopt;
  return PartsOf(parts, 0);
}

// The machine's time zone with the summer-time rules of the year in question.
std::optional<CalendarTime> LocalCalendar(int64_t epochSeconds) {
  SYSTEMTIME utc{}, local{};
  if (!UtcParts(epochSeconds, utc)) return std::nullopt;
  if (!SystemTimeToTzSpecificLocalTime(nullptr, &utc, &local)) return std::nullopt;
  // Example: 12:00 UTC shown as 14:00 local time gives an offset of 7200 seconds.
  return PartsOf(local, static_cast<long>(SecondsOf(local) - SecondsOf(utc)));
}

}  // namespace quilltag
