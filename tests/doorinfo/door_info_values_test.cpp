#include <string>
#include <vector>

#include "door_info_fixture.h"

namespace quilltag::testing {
namespace {

TEST_F(DoorInfoTest, ReadsEveryValueAndOpensTheLink) {
  WriteDoorFiles({}, {});
  auto door = NewDoor();
  Session& s = door->session;
  ASSERT_EQ(RunReadDoorInfo(s), Ending::kReturned);

  EXPECT_EQ(s.caller.UserName, "Joe Caller");
  EXPECT_EQ(s.caller.MinutesLeft, 45);
  EXPECT_EQ(s.caller.SecondsLeft, 30);
  EXPECT_EQ(s.caller.AnsiState, 1);
  EXPECT_EQ(s.caller.CommPort, 1);
  EXPECT_EQ(s.ErrContext, "ErrPars DROP.TXT.");
  ASSERT_EQ(door->link.Opens().size(), 1u);
  EXPECT_EQ(door->link.Opens()[0].portSpeed, 2400);
  // Nothing reaches the caller or the local screen.
  EXPECT_EQ(door->link.Sent(), "");
  EXPECT_EQ(door->RowText(1), "");
  EXPECT_EQ(door->session.local.screen.Row(), 1);
  EXPECT_EQ(door->session.local.screen.Col(), 1);
}

struct ValueCase {
  const char* label;
  Edits description;
  Edits drop;
  std::string userName;
  int32_t minutes;
  int16_t ansi;
};

TEST_F(DoorInfoTest, NameTimeAndAnsiFromTheLocators) {
  const std::vector<ValueCase> cases = {
      // Name.
      {"name cut from a column and trimmed",
       {{2, "01 05 04"}},
       {{1, "Mr. Joe Caller"}},
       "Joe",
       45,
       1},
      {"name locator on line 0 gives an empty name", {{2, "00 01 30"}}, {}, "", 45, 1},
      {"name column beyond the line end", {{2, "01 40 10"}}, {}, "", 45, 1},
      {"name of length 0", {{2, "01 01 00"}}, {}, "", 45, 1},
      {"pieces are read by themselves: '1  01 30'", {{2, "1  01 30"}}, {}, "Joe Caller", 45, 1},
      {"pieces are read by themselves: ' 1 01 30'", {{2, " 1 01 30"}}, {}, "Joe Caller", 45, 1},
      {"characters 3 and 6 are not read: '1 3 30' is column 3, length 0",
       {{2, "1 3 30"}},
       {},
       "",
       45,
       1},
      {"characters after 8 are not read", {{2, "01 01 0599"}}, {}, "Joe", 45, 1},
      {"name on a later line", {{2, "06 01 30"}}, {{6, "Ann Other"}}, "Ann Other", 45, 1},
      // Time.
      {"time 00 00 00 gives 15 minutes", {{4, "00 00 00"}}, {}, "Joe Caller", 15, 1},
      {"time column 0 gives 15 minutes", {{4, "03 00 05"}}, {}, "Joe Caller", 15, 1},
      {"time length 0 gives 15 minutes", {{4, "03 01 00"}}, {}, "Joe Caller", 15, 1},
      {"time line -1 gives 15 minutes", {{4, "-1 01 05"}}, {}, "Joe Caller", 15, 1},
      {"time line beyond the file is not read without a locator",
       {{4, "99 00 00"}},
       {},
       "Joe Caller",
       15,
       1},
      {"minutes inside a line", {{4, "03 07 03"}}, {{3, "Time: 73 min"}}, "Joe Caller", 73, 1},
      {"a half minute rounds to even (44.5)", {}, {{3, "44.5"}}, "Joe Caller", 44, 1},
      {"a half minute rounds to even (45.5)", {}, {{3, "45.5"}}, "Joe Caller", 46, 1},
      {"minutes that are not a number read 0", {}, {{3, "lots"}}, "Joe Caller", 0, 1},
      {"minutes beyond 16 bits", {}, {{3, "99999"}}, "Joe Caller", 99999, 1},
      // ANSI: line 5 "04 01 01 1 2" lists the values 1 and 2.
      {"ansi value 0 is not listed", {}, {{4, "0"}}, "Joe Caller", 45, 0},
      {"ansi value 2 is listed", {}, {{4, "2"}}, "Joe Caller", 45, 1},
      {"a blank ansi value counts as found", {}, {{4, " "}}, "Joe Caller", 45, 1},
      {"an empty ansi line counts as found", {}, {{4, ""}}, "Joe Caller", 45, 1},
      {"no ansi locator leaves AnsiState 0", {{5, "00 00 00 "}}, {}, "Joe Caller", 45, 0},
      {"nothing is found in an empty list", {{5, "04 01 01 "}}, {}, "Joe Caller", 45, 0},
      {"an empty value is not found in an empty list",
       {{5, "04 01 01 "}},
       {{4, ""}},
       "Joe Caller",
       45,
       0},
      {"the list is trimmed", {{5, "04 01 01    1 2   "}}, {{4, "2"}}, "Joe Caller", 45, 1},
      {"value and list compared in capitals",
       {{5, "04 01 02 gr"}},
       {{4, "Gr"}},
       "Joe Caller",
       45,
       1},
      {"NG is not in GR", {{5, "04 01 02 GR"}}, {{4, "NG"}}, "Joe Caller", 45, 0},
      {"a plain substring search", {{5, "04 01 03 1 2"}}, {{4, "1 2"}}, "Joe Caller", 45, 1},
      {"a substring that is not there", {{5, "04 01 03 1 2"}}, {{4, "2 1"}}, "Joe Caller", 45, 0},
  };
  for (const ValueCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles(c.description, c.drop);
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.UserName, c.userName);
    EXPECT_EQ(door->session.caller.MinutesLeft, c.minutes);
    EXPECT_EQ(door->session.caller.SecondsLeft, 30);
    EXPECT_EQ(door->session.caller.AnsiState, c.ansi);
  }
}

// Line 4 of the description may say that the value is in seconds (CHAIN.TXT, and DOOR32.SYS as
// WWIV on Linux writes it): the caller gets those seconds as minutes and seconds.
TEST_F(DoorInfoTest, TimeGivenInSeconds) {
  struct SecondsCase {
    const char* label;
    std::string timeLine;
    std::string value;
    int32_t minutes, seconds;
  };
  const std::vector<SecondsCase> cases = {
      {"WWIV's 15180 seconds are 253 minutes", "03 01 08 seconds", "15180", 253, 0},
      {"in capitals, with blanks around", "03 01 08   SECONDS  ", "15180", 253, 0},
      {"CHAIN.TXT's 2730.000", "03 01 08 Seconds", "2730.000", 45, 30},
      {"under a minute", "03 01 08 seconds", "45", 0, 45},
      {"below 0: no time", "03 01 08 seconds", "-5", 0, 0},
      {"at most 32767 minutes", "03 01 08 seconds", "99999999", 32767, 0},
      {"beyond 32 bits: still 32767 minutes", "03 01 20 seconds", "2147483648", 32767, 0},
      {"far beyond 32 bits", "03 01 30 seconds", "99999999999999999999", 32767, 0},
      {"far below 0: no time", "03 01 20 seconds", "-2147483649", 0, 0},
      {"a half second rounds to even", "03 01 08 seconds", "90.5", 1, 30},
      {"another word: minutes as always", "03 01 08 secs", "15180", 15180, 30},
      {"the word must start at column 10", "03 01 08seconds", "15180", 15180, 30},
      {"no locator: 15 minutes", "00 00 00 seconds", "15180", 15, 30},
  };
  for (const SecondsCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles({{4, c.timeLine}}, {{3, c.value}});
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.MinutesLeft, c.minutes);
    EXPECT_EQ(door->session.caller.SecondsLeft, c.seconds);
  }
}

struct NameCase {
  const char* label;
  std::string path;
  std::string lastName;
  std::string userName;
};

TEST_F(DoorInfoTest, DorinfoPathsJoinFirstAndLastName) {
  const std::vector<NameCase> cases = {
      {"DOS path with dorinfo in small letters", "C:\\BBS\\dorinfo1.def", "  DIAZ  ",
       "ERNESTO DIAZ"},
      {"empty last name leaves the first name alone", "DORINFO1.DEF", "", "ERNESTO"},
      {"blank last name", "DORINFO1.DEF", "    ", "ERNESTO"},
      {"DORINFO anywhere in the path", "node2-DorInfo.txt", "DIAZ", "ERNESTO DIAZ"},
      {"other paths use the name line alone", "DROP.TXT", "DIAZ", "ERNESTO"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles({{1, c.path}, {2, "07 01 20"}}, {{7, "ERNESTO"}, {8, c.lastName}});
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.UserName, c.userName);
    EXPECT_EQ(door->session.caller.MinutesLeft, 45);
    // A name the sysop blocks is cut as this name was: the first name to the field's 20.
    EXPECT_EQ(door->session.caller.NameCut.width, 20u);
    EXPECT_EQ(door->session.caller.NameCut.firstAndLastName, c.path != "DROP.TXT");
  }
}

TEST_F(DoorInfoTest, NodeNumberPicksTheDescription) {
  const std::vector<std::pair<int16_t, std::string>> nodes = {
      {0, "LINKTO.BBS"}, {3, "LINKTO.3"}, {12, "LINKTO.12"}};
  // All descriptions exist at once, each naming its own drop file.
  for (const auto& [node, fileName] : nodes) {
    std::vector<std::string> description = BaseDescription();
    description[0] = "DROP" + std::to_string(node) + ".TXT";
    WriteLines(fileName, description);
    std::vector<std::string> drop = BaseDrop();
    drop[0] = "Caller of " + fileName;
    WriteLines(description[0], drop);
  }
  for (const auto& [node, fileName] : nodes) {
    SCOPED_TRACE(fileName);
    auto door = NewDoor();
    door->session.options.NodeNumber = node;
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.UserName, "Caller of " + fileName);
  }

  auto door = NewDoor();
  door->session.options.NodeNumber = 4;
  ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "Unknown");
}

TEST_F(DoorInfoTest, EveryLineEndReadsTheSame) {
  for (std::string_view lineEnd : {"\r\n", "\n", "\r"}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(lineEnd)));
    std::vector<std::string> description = BaseDescription();
    WriteLines("LINKTO.BBS", description, lineEnd);
    WriteLines("DROP.TXT", BaseDrop(), lineEnd);
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.UserName, "Joe Caller");
    EXPECT_EQ(door->session.caller.CommPort, 1);
    EXPECT_EQ(door->session.caller.MinutesLeft, 45);
    EXPECT_EQ(door->session.caller.AnsiState, 1);
    EXPECT_EQ(door->link.Opens()[0].portSpeed, 2400);
  }

  // Mixed line ends, no line end after the last line, lines after the eleventh ignored.
  WriteBytes("LINKTO.BBS",
             "DROP.TXT\r\n01 01 30\n02 01 05\r03 01 05\r\n04 01 01 1 2\n05 01 06\rN81\n0\r\n0\n"
             "0\r0\r\n\x01\x02 anything\n");
  WriteBytes("DROP.TXT", "Mixed Ends\r\n7\n45\r2\r\n9600");
  auto door = NewDoor();
  ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  EXPECT_EQ(door->session.caller.UserName, "Mixed Ends");
  EXPECT_EQ(door->session.caller.CommPort, 7);
  EXPECT_EQ(door->session.caller.MinutesLeft, 45);
  EXPECT_EQ(door->session.caller.AnsiState, 1);
  EXPECT_EQ(door->link.Opens()[0].portSpeed, 9600);
}

}  // namespace
}  // namespace quilltag::testing
