#include "platform/numeric.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace quilltag {
namespace {

TEST(NumericValue, ReadsTheNumberAText) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"", 0},      {"abc", 0},    {"42", 42},    {" 4 2 ", 42},  {"-7", -7},
      {"+3", 3},    {"- 5", -5},   {"2.5x", 2.5}, {"1.2.3", 1.2}, {"\t\n9", 9},
      {"&H1F", 31}, {"&hff", 255}, {"&O17", 15},  {"&X1", 0},     {"12abc34", 12},
      {"07", 7},    {"7 ", 7},     {" 7", 7},     {"COM1", 0},    {".5", 0.5},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(NumericValue(c.text), c.value) << c.text;
}

TEST(NumericValue, RoundsHalvesToEven) {
  EXPECT_EQ(ToInt16(2.5), 2);
  EXPECT_EQ(ToInt16(3.5), 4);
  EXPECT_EQ(ToInt16(-2.5), -2);
  EXPECT_EQ(ToInt16(2.6), 3);
  EXPECT_EQ(ToInt32(100000.5), 100000);
}

TEST(NumericValue, OverflowIsAFailure) {
  EXPECT_EQ(ToInt16(32767), 32767);
  EXPECT_EQ(ToInt16(-32768), -32768);
  EXPECT_THROW(ToInt16(32768), DoorFailure);
  EXPECT_THROW(ToInt16(NumericValue("99999999999999999999")), DoorFailure);
  EXPECT_THROW(ToInt32(3e9), DoorFailure);
}

TEST(NumberText, LeadingBlankForZeroOrMore) {
  EXPECT_EQ(NumberText(0), " 0");
  EXPECT_EQ(NumberText(12), " 12");
  EXPECT_EQ(NumberText(-1), "-1");
  EXPECT_EQ(TrimBlanks("  a b  "), "a b");
  EXPECT_EQ(TrimTrailingBlanks("  a  "), "  a");
  EXPECT_EQ(UpperCase("ab\xe4z"), "AB\xe4Z");
}

}  // namespace
}  // namespace quilltag
