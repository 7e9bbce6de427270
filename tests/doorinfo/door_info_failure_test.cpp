#include <array>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "door_info_fixture.h"
#include "platform/numeric.h"

namespace quilltag::testing {
namespace {

using namespace std::string_literals;

// Long lines, but files well within the 64 KB that a door-file description or drop file may hold.
constexpr size_t kLong = 16 * 1024;
const std::string kLongJunk(kLong, 'x');
const std::string kMegabyte(1 << 20, 'x');

struct FailureCase {
  const char* label;
  Edits description;
  Edits drop;
  std::string context;
  int descriptionLines = 11;  // the description is cut to this many lines
  int dropLines = 99;         // the drop file is cut to this many lines
};

TEST_F(DoorInfoTest, EachFailingStepShowsItsContext) {
  const std::string kParse = "ErrPars DROP.TXT.";
  const std::vector<FailureCase> cases = {
      {"empty description", {}, {}, "Not all 10 lines in LINKTO", 0},
      {"ten-line description", {}, {}, "Not all 10 lines in LINKTO", 10},
      {"UseFossil beyond 16 bits", {{11, "40000"}}, {}, "Not all 10 lines in LINKTO"},
      {"UseFossil of 16 KB of digits",
       {{11, std::string(kLong, '9')}},
       {},
       "Not all 10 lines in LINKTO"},
      {"FlowControl beyond 16 bits", {{9, "-99999"}}, {}, "Not all 10 lines in LINKTO"},
      {"line 5 of eight characters", {{5, "04 01 01"}}, {}, "LINKTO L:"},
      {"line 5 empty", {{5, ""}}, {}, "LINKTO L:"},
      {"IRQ beyond 16 bits", {{8, "32768"}}, {}, "L:2"},
      {"empty drop-file path", {{1, ""}}, {}, "Where's  Door file?"},
      {"drop-file path is a folder", {{1, "."}}, {}, "Where's . Door file?"},
      {"empty drop file", {}, {}, kParse, 11, 0},
      {"name line beyond the end", {{2, "09 01 30"}}, {}, kParse},
      {"port line beyond the end", {{3, "06 01 05"}}, {}, kParse},
      {"time line beyond the end", {{4, "06 01 05"}}, {}, kParse},
      {"ansi line beyond the end", {{5, "06 01 01 1"}}, {}, kParse},
      {"speed line beyond the end", {{6, "06 01 06"}}, {}, kParse},
      {"name column 0", {{2, "01 00 30"}}, {}, kParse},
      {"name column -1", {{2, "01 -1 30"}}, {}, kParse},
      {"name length -5", {{2, "01 01 -5"}}, {}, kParse},
      {"name column 0 on line 0", {{2, "00 00 00"}}, {}, kParse},
      {"port column 0", {{3, "02 00 05"}}, {}, kParse},
      {"port length -1", {{3, "02 01 -1"}}, {}, kParse},
      {"speed column 0", {{6, "05 00 06"}}, {}, kParse},
      {"speed length -1", {{6, "05 01 -1"}}, {}, kParse},
      {"port beyond 16 bits", {}, {{2, "32768"}}, kParse},
      {"port in hex beyond 16 bits", {{3, "02 01 10"}}, {{2, "&H10000"}}, kParse},
      {"minutes beyond 32 bits", {{4, "03 01 20"}}, {{3, "2147483648"}}, kParse},
      {"speed beyond 32 bits", {{6, "05 01 20"}}, {{5, "-9999999999"}}, kParse},
      {"KeepPortSpeed beyond 16 bits", {{10, "70000"}}, {}, kParse},
      {"drop file of one line without a line end", {}, {}, kParse, 11, 1},
  };
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<std::string> description = BaseDescription();
    std::vector<std::string> drop = BaseDrop();
    ApplyEdits(description, c.description);
    ApplyEdits(drop, c.drop);
    description.resize(std::min<size_t>(description.size(), c.descriptionLines));
    drop.resize(std::min<size_t>(drop.size(), c.dropLines));
    WriteLines("LINKTO.BBS", description);
    if (c.dropLines == 1) {
      WriteBytes("DROP.TXT", drop[0]);
    } else {
      WriteLines("DROP.TXT", drop);
    }
    auto door = NewDoor();
    ExpectTrapNotice(RunReadDoorInfo(door->session), *door, c.context);
    EXPECT_TRUE(door->link.Opens().empty());
  }
}

TEST_F(DoorInfoTest, MissingFilesShowTheirContext) {
  {
    SCOPED_TRACE("no LINKTO.BBS");
    auto door = NewDoor();
    ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "Unknown");
  }
  {
    SCOPED_TRACE("LINKTO.BBS is a folder");
    std::filesystem::create_directory("LINKTO.BBS");
    auto door = NewDoor();
    ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "Unknown");
    std::filesystem::remove("LINKTO.BBS");
  }
  {
    SCOPED_TRACE("drop file missing");
    WriteLines("LINKTO.BBS", BaseDescription());
    auto door = NewDoor();
    ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "Where's DROP.TXT Door file?");
  }
  {
    SCOPED_TRACE("DORINFO without the last-name line");
    WriteDoorFiles({{1, "DORINFO1.DEF"}, {2, "05 01 20"}}, {});
    auto door = NewDoor();
    ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "ErrPars DORINFO1.DEF.");
  }
}

// A link whose device cannot be opened.
class UnopenableLink : public LocalSerialKit {
 public:
  void SerialOpen(int16_t, int16_t&, int16_t, int16_t, int16_t, int32_t, int16_t,
                  int16_t) override {
    throw DoorFailure("Device unavailable");
  }
};

TEST_F(DoorInfoTest, FailedSerialOpenShowsTheDropFileContext) {
  WriteDoorFiles({}, {});
  TestDoor door;
  UnopenableLink link;
  Session s(door.clock, door.keyboard, link);
  EXPECT_EQ(RunReadDoorInfo(s), Ending::kErrorTrap);
  std::array<char, ScreenModel::kCols> row;
  EXPECT_EQ(TrimTrailingBlanks(s.local.screen.RowBytes(2, row)), "Possible: ErrPars DROP.TXT.");
  EXPECT_EQ(s.caller.CommPort, 0);
}

TEST_F(DoorInfoTest, LongLinesAreCut) {
  WriteDoorFiles({{2, "01 01 30" + kLongJunk},         // locator, then junk
                  {5, "04 01 01 " + kLongJunk + "1"},  // ANSI list with 1 at its end
                  {6, "05 01 06"}},
                 {{1, "Joe Caller" + kLongJunk},             // name longer than its field
                  {3, "45" + std::string(kLong, '7')},       // minutes cut to 5 digits
                  {5, "2400" + std::string(kLong, '\0')}});  // speed, then 16 KB of NUL
  auto door = NewDoor();
  ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  EXPECT_EQ(door->session.caller.UserName, "Joe Caller" + std::string(20, 'x'));
  EXPECT_EQ(door->session.caller.MinutesLeft, 45777);
  EXPECT_EQ(door->session.caller.AnsiState, 1);
  EXPECT_EQ(door->link.Opens()[0].portSpeed, 2400);
}

// A file past its cap fails at the step that opens it, as a missing file would; one just within
// the cap is read.
TEST_F(DoorInfoTest, FilesPastTheirCapAreFailedSteps) {
  const size_t kCap = 64 * 1024;
  struct CapCase {
    const char* label;
    Edits description;
    Edits drop;
    std::string context;  // empty: read normally
  };
  const std::vector<CapCase> cases = {
      {"a megabyte description", {{11, "0" + kMegabyte}}, {}, "Unknown"},
      {"a description one byte past 64 KB", {{12, std::string(kCap, 'x')}}, {}, "Unknown"},
      {"a megabyte drop file", {}, {{9, kMegabyte}}, "Where's DROP.TXT Door file?"},
      {"a drop file within 64 KB", {}, {{9, std::string(kCap - 200, 'x')}}, ""},
  };
  for (const CapCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles(c.description, c.drop);
    auto door = NewDoor();
    if (c.context.empty()) {
      EXPECT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    } else {
      ExpectTrapNotice(RunReadDoorInfo(door->session), *door, c.context);
    }
  }
}

TEST_F(DoorInfoTest, LongDropFilePathIsNamedInTheNotice) {
  std::string path = std::string(kLong, 'p');
  WriteDoorFiles({{1, path}}, {});
  auto door = NewDoor();
  EXPECT_EQ(RunReadDoorInfo(door->session), Ending::kErrorTrap);
  EXPECT_EQ(door->session.ErrContext, "Where's " + path + " Door file?");
  // The notice scrolled the screen: its end stays in view.
  EXPECT_EQ(door->RowText(23).substr(door->RowText(23).size() - 11), " Door file?");
}

TEST_F(DoorInfoTest, BinaryBytesAreKept) {
  const std::string name("J\0e\xff\x1b[2J\x1a", 9);
  WriteDoorFiles({{4, std::string("\xff\0\x01\x02\x03\x04\x05\x06", 8)}},  // no time locator
                 {{1, name},
                  {2, std::string("\0"
                                  "1",
                                  2)}});
  auto door = NewDoor();
  ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  // Bytes of the upper half stay; control bytes become blanks, and the blanks at the end go.
  EXPECT_EQ(door->session.caller.UserName, "J e\xff [2J");
  EXPECT_EQ(door->session.caller.MinutesLeft, 15);
  EXPECT_EQ(door->session.caller.CommPort, 0);  // a NUL is not a digit: port 0
}

TEST_F(DoorInfoTest, BinaryLocatorIsAFailedStep) {
  WriteDoorFiles({{2, std::string("\x01\0\xfe\xff\x7f\x80\x81\x82", 8)}}, {});
  auto door = NewDoor();
  ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "ErrPars DROP.TXT.");
}

// Random bytes shaped roughly like the two files: every run ends in one of the three ways and
// nothing else escapes.
TEST_F(DoorInfoTest, RandomFilesNeverCrash) {
  std::mt19937 random(1996);
  auto pick = [&](int low, int high) {
    return low + static_cast<int>(random() % (high - low + 1));
  };
  // Now and then a line is damaged: cut short, given stray bytes, or replaced by junk.
  auto damage = [&](std::string line) {
    const std::string bytes = "0123456789 -.&H\r\n\t\x1a\0\xff"s;
    switch (pick(0, 24)) {
      case 0:
        line.resize(random() % (line.size() + 1));
        break;
      case 1:
        for (int i = pick(1, 3); i > 0 && !line.empty(); --i) {
          line[random() % line.size()] = bytes[random() % bytes.size()];
        }
        break;
      case 2:
        line = std::string(pick(0, 12), static_cast<char>(random() % 256));
        break;
    }
    return line;
  };
  auto locator = [&] {
    char text[16];
    std::snprintf(text, sizeof text, "%02d %02d %02d", pick(0, 6), pick(0, 20), pick(-1, 12));
    return damage(text);
  };
  auto number = [&](int low, int high) { return damage(std::to_string(pick(low, high))); };
  int returned = 0, trapped = 0, stopped = 0;
  for (int run = 0; run < 400; ++run) {
    std::vector<std::string> description = {
        "DROP.TXT",    locator(),    locator(),    locator(),    locator() + " 1", locator(),
        damage("E72"), number(0, 5), number(0, 3), number(0, 1), number(0, 3)};
    description.resize(pick(0, 5) == 0 ? 10 : 11);
    std::string drop;
    for (int i = 0, n = pick(0, 3) == 0 ? pick(0, 9) : 9; i < n; ++i) {
      drop += damage(std::to_string(pick(-1, 40000)) + " Some Caller") + "\r\n";
    }
    WriteLines("LINKTO.BBS", description);
    WriteBytes("DROP.TXT", drop);
    auto door = NewDoor();
    door->link.SetFossilAnswer(random() % 2 == 0 ? 6484 : 0);
    switch (RunReadDoorInfo(door->session)) {
      case Ending::kReturned:
        ++returned;
        ASSERT_EQ(door->link.Opens().size(), 1u);
        EXPECT_EQ(door->session.caller.CommPort, door->link.Opens()[0].port);
        EXPECT_EQ(door->session.caller.SecondsLeft, 30);
        break;
      case Ending::kErrorTrap:
        ++trapped;
        EXPECT_EQ(door->RowText(1), "Error Encountered:");
        EXPECT_EQ(door->RowText(2).substr(0, 10), "Possible: ");
        break;
      case Ending::kImmediateExit:
        ++stopped;
        break;
    }
  }
  // The shapes reach every way out.
  EXPECT_GT(returned, 0);
  EXPECT_GT(trapped, 0);
  EXPECT_GT(stopped, 0);
}

}  // namespace
}  // namespace quilltag::testing
