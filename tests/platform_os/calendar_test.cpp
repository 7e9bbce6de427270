/*
 * Checks the calendar conversions and process facts against fixed moments and the running test
 * program: UTC parts are compared field by field with known answers, local time is checked against
 * UTC shifted by the offset it reports, and the process facts are checked for a live id, an unset
 * and a set environment variable, and the program's own path.
 */
#include "platform/calendar.h"

#include <gtest/gtest.h>

#include "platform/process_facts.h"

namespace quilltag {
namespace {

TEST(Calendar, UtcPartsOfKnownMoments) {
  struct Case {
    int64_t seconds;
    int year, month, day, hour, minute, second, weekday;
  };
  // The second case falls on a leap day in a year divisible by 400, and 4102444800 lies beyond the
  // signed 32-bit limit of 2147483648 seconds.
  for (const Case& c :
       {Case{0, 1970, 1, 1, 0, 0, 0, 4}, Case{951782400, 2000, 2, 29, 0, 0, 0, 2},
        Case{1798761599, 2026, 12, 31, 23, 59, 59, 4}, Case{4102444800, 2100, 1, 1, 0, 0, 0, 5}}) {
    std::optional<CalendarTime> time = UtcCalendar(c.seconds);
    ASSERT_TRUE(time.has_value()) << c.seconds;
    EXPECT_EQ(time->year, c.year) << c.seconds;
    EXPECT_EQ(time->month, c.month) << c.seconds;
    EXPECT_EQ(time->day, c.day) << c.seconds;
    EXPECT_EQ(time->hour, c.hour) << c.seconds;
    EXPECT_EQ(time->minute, c.minute) << c.seconds;
    EXPECT_EQ(time->second, c.second) << c.seconds;
    EXPECT_EQ(time->weekday, c.weekday) << c.seconds;
    EXPECT_EQ(time->utcOffsetSeconds, 0);
  }
}

// Local time is UTC moved by the offset the machine's zone names for that moment.
TEST(Calendar, LocalTimeIsUtcMovedByItsOffset) {
  for (int64_t seconds : {int64_t{951782400}, int64_t{1781000000}, int64_t{1798761599}}) {
    std::optional<CalendarTime> local = LocalCalendar(seconds);
    ASSERT_TRUE(local.has_value());
    // Adding the reported offset to the seconds and converting as UTC must give the same
    // wall-clock fields, so the offset and the local parts agree.
    std::optional<CalendarTime> moved = UtcCalendar(seconds + local->utcOffsetSeconds);
    ASSERT_TRUE(moved.has_value());
    EXPECT_EQ(local->year, moved->year);
    EXPECT_EQ(local->month, moved->month);
    EXPECT_EQ(local->day, moved->day);
    EXPECT_EQ(local->hour, moved->hour);
    EXPECT_EQ(local->minute, moved->minute);
    EXPECT_EQ(local->second, moved->second);
    // Offsets stay under 15 hours either way, a bound every zone in use keeps.
    EXPECT_LT(std::abs(local->utcOffsetSeconds), 15 * 3600);
  }
}

TEST(ProcessFacts, IdEnvironmentAndOwnPath) {
  EXPECT_GT(CurrentProcessId(), 0);
  EXPECT_FALSE(EnvironmentValue("QUILLTAG_SURELY_NOT_SET_ANYWHERE").has_value());
  std::optional<std::string> path = EnvironmentValue("PATH");
  ASSERT_TRUE(path.has_value());
  EXPECT_FALSE(path->empty());
  std::string self = ProgramPath();
  // The path must name this very test program, platform_os_tests.
  EXPECT_NE(self.find("platform_os_tests"), std::string::npos) << self;
}

}  // namespace
}  // namespace quilltag
