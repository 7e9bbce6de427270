#pragma once

#include <cstdint>
#include <optional>

namespace quilltag {

// A moment broken into the calendar's parts.
struct CalendarTime {
  int year = 1970;
  int month = 1;  // 1-12
  int day = 1;    // 1-31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int weekday = 4;  // 0 = Sunday
  // Seconds east of UTC in force at that moment (0 for UTC).
  long utcOffsetSeconds = 0;
};

// Seconds since 1970-01-01 00:00 UTC as UTC, and in the machine's time zone (with its summer
// time); nothing when the system cannot break the moment down.
std::optional<CalendarTime> UtcCalendar(int64_t epochSeconds);
std::optional<CalendarTime> LocalCalendar(int64_t epochSeconds);

}  // namespace quilltag
