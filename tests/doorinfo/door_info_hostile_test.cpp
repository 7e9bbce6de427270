#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "door_info_fixture.h"
#include "doorinfo/control_bytes.h"

namespace quilltag::testing {
namespace {

TEST(BlankControlBytes, ControlBytesAndDeleteBecomeBlanks) {
  const std::string all = [] {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    return bytes;
  }();
  std::string clean = BlankControlBytes(all);
  ASSERT_EQ(clean.size(), 256u);
  for (int b = 0; b < 256; ++b) {
    char expected = (b < 32 || b == 127) ? ' ' : static_cast<char>(b);
    EXPECT_EQ(clean[b], expected) << "byte " << b;
  }
}

TEST_F(DoorInfoTest, HostileNamesAreCleanedWhenRead) {
  struct NameCase {
    const char* label;
    std::string dropLine;
    std::string name;
  };
  const std::vector<NameCase> cases = {
      {"escape sequence", "Joe\x1b[2J\x1b[31mRed", "Joe [2J [31mRed"},
      {"bell and backspaces", "\aJoe\b\b\bX", "Joe   X"},
      {"window title (OSC)", "\x1b]0;owned\x07Joe", "]0;owned Joe"},
      {"delete and a NUL",
       std::string("Jo\x7f"
                   "e\0",
                   5),
       "Jo e"},
      {"control bytes only", "\x1b\x07\x1b", ""},
      {"CP437 letters stay", "J\x94rg \x8e", "J\x94rg \x8e"},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles({}, {{1, c.dropLine}});
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.UserName, c.name);
  }
}

TEST_F(DoorInfoTest, DorinfoLastNameIsCleanedToo) {
  WriteDoorFiles({{1, "DORINFO1.DEF"}}, {{1, "Joe"}, {2, "\x1b[5mSmith\a"}});
  auto door = NewDoor();
  ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  EXPECT_EQ(door->session.caller.UserName, "Joe  [5mSmith");
}

// A negative port would make a session with a caller a local one; it is a failed step that says
// what the port was and which link mode fits (on the stdio link every port is a caller: see the
// link table).
TEST_F(DoorInfoTest, NegativePortIsAFailedStep) {
  struct PortCase {
    std::string port;
    std::string useFossil;
    std::string said;  // part of the failure's text
  };
  const std::vector<PortCase> cases = {
      {"-1", "2", "port -1 in DROP.TXT is below 0"},
      {"-1", "2", "use link mode 3"},
      {"-9999", "0", "port -9999"},  // the port field is five characters wide
      {"-1", "4", "use link mode 3"},
      {"-1.6", "1", "port -2"},
  };
  for (const PortCase& c : cases) {
    SCOPED_TRACE(c.port + " with link mode " + c.useFossil);
    WriteDoorFiles({{11, c.useFossil}}, {{2, c.port}});
    {
      auto door = NewDoor();
      ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "ErrPars DROP.TXT.");
      EXPECT_TRUE(door->link.Opens().empty());
    }
    auto door = NewDoor();
    try {
      ReadDoorInfo(door->session);
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.said), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find("link mode " + c.useFossil), std::string::npos)
          << failure.what();
    }
  }
  WriteDoorFiles({}, {{2, "-0.4"}});  // rounds to 0: a local session
  auto door = NewDoor();
  EXPECT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  EXPECT_EQ(door->session.caller.CommPort, 0);
}

// What a failure of reading the door information says, for the sysop's diagnostics: the file and
// what in it is wrong.
TEST_F(DoorInfoTest, FailureTextsSayWhatBroke) {
  struct TextCase {
    const char* label;
    Edits description;
    Edits drop;
    std::string what;
  };
  const std::vector<TextCase> cases = {
      {"line 5 too short",
       {{5, "04 01 01"}},
       {},
       "LINKTO.BBS: line 5 is shorter than 9 characters"},
      {"a name locator of column 0",
       {{2, "01 00 30"}},
       {},
       "a locator of column 0 and length 30 names no value (column 1 or more, length 0 or more)"},
      {"a drop file too short", {{6, "09 01 06"}}, {}, "Input past end of file: DROP.TXT"},
      {"a missing drop file",
       {{1, "NONE/DROP.TXT"}},
       {},
       "open NONE/DROP.TXT: No such file or directory"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles(c.description, c.drop);
    auto door = NewDoor();
    try {
      ReadDoorInfo(door->session);
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.what);
    }
  }
}

// Files that are no regular files fail at the step that opens them, without waiting in open(),
// and the failure names the file and why.
TEST_F(DoorInfoTest, FilesThatAreNoRegularFilesAreFailedSteps) {
  struct PlantedCase {
    const char* label;
    const char* file;
    std::string context;
    std::string reason;
  };
  const std::vector<PlantedCase> cases = {
      {"description as a FIFO", "LINKTO.BBS", "Unknown", "not a regular file (a FIFO)"},
      {"description linked to /dev/zero", "LINKTO.BBS", "Unknown",
       "not a regular file (a character device)"},
      {"drop file as a FIFO", "DROP.TXT", "Where's DROP.TXT Door file?",
       "not a regular file (a FIFO)"},
      {"drop file linked to /dev/zero", "DROP.TXT", "Where's DROP.TXT Door file?",
       "not a regular file (a character device)"},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteDoorFiles({}, {});
    ASSERT_EQ(::unlink(c.file), 0);
    if (std::string(c.label).find("FIFO") != std::string::npos) {
      ASSERT_EQ(::mkfifo(c.file, 0600), 0);
    } else {
      ASSERT_EQ(::symlink("/dev/zero", c.file), 0);
    }
    auto door = NewDoor();
    ExpectTrapNotice(RunReadDoorInfo(door->session), *door, c.context);
    auto again = NewDoor();
    try {
      ReadDoorInfo(again->session);
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), std::string(c.file) + ": " + c.reason);
    }
    ASSERT_EQ(::unlink(c.file), 0);
  }
  // A link to a regular file is read through.
  WriteDoorFiles({{1, "REAL.TXT"}}, {});
  ASSERT_EQ(::rename("LINKTO.BBS", "REAL.BBS"), 0);
  ASSERT_EQ(::symlink("REAL.BBS", "LINKTO.BBS"), 0);
  auto door = NewDoor();
  EXPECT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  EXPECT_EQ(door->session.caller.UserName, "Joe Caller");
}

}  // namespace
}  // namespace quilltag::testing
