// BBSDEV.DRP as one more kind of drop file: found through BBSDEV_DRP without a description, or
// named by one.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door_info_fixture.h"
#include "platform/utf8_link.h"
#include "session/diagnostic_log.h"

namespace quilltag::testing {
namespace {

// A stdio door for a UTF-8 caller who has until 10:45:30 UTC (the virtual day starts at 10:00).
std::vector<std::string> BbsDevLines() {
  return {"1.0",
          "stdio",
          "",
          "Wendy \xc3\x96"
          "degaard",
          "42",
          "80",
          "25",
          "Y",
          "N",
          "",
          "1996-12-24T10:45:30Z",
          "UTF-8",
          "en-US",
          "Harbor BBS 1.0",
          "Harbor Lights",
          "Sysop",
          "50",
          "3",
          "N"};
}

class BbsDevDoorInfoTest : public DoorInfoTest {
 protected:
  // Writes BBSDEV.DRP (after its edits) and names it in BBSDEV_DRP.
  std::string WriteBbsDev(const Edits& edits, const std::string& name = "BBSDEV.DRP") {
    std::vector<std::string> lines = BbsDevLines();
    ApplyEdits(lines, edits);
    WriteLines(name, lines);
    std::string path = (std::filesystem::current_path() / name).string();
    ::setenv("BBSDEV_DRP", path.c_str(), 1);
    return path;
  }
};

TEST_F(BbsDevDoorInfoTest, FoundThroughTheEnvironmentWithoutADescription) {
  WriteBbsDev({});
  auto door = NewDoor();
  Utf8Link utf8{door->link};
  Session& s = door->session;
  s.utf8Link = &utf8;
  ASSERT_EQ(RunReadDoorInfo(s), Ending::kReturned);
  EXPECT_EQ(s.caller.UserName,
            "Wendy \x99"
            "degaard");  // code page 437
  EXPECT_EQ(s.caller.MinutesLeft, 45);
  EXPECT_EQ(s.caller.SecondsLeft, 30);
  EXPECT_EQ(s.caller.AnsiState, 1);
  EXPECT_EQ(s.caller.CommPort, 1);
  ASSERT_EQ(door->link.Opens().size(), 1u);
  EXPECT_EQ(door->link.Opens()[0].useFossil, 3);
  EXPECT_EQ(door->link.Opens()[0].portSpeed, 0);
  // UTF-8 switches /U on by itself: the layer in front of the link, and whole characters.
  EXPECT_EQ(s.options.Utf8Caller, 1);
  EXPECT_TRUE(utf8.Active());
  EXPECT_TRUE(door->link.Utf8Pieces());
  EXPECT_EQ(door->link.Sent(), "");
  EXPECT_EQ(door->RowText(1), "");
}

struct BbsDevCase {
  const char* label;
  Edits drop;
  std::vector<std::string> description;  // LINKTO.BBS; none when empty
  int16_t port, useFossil;
  int32_t minutes, seconds;
  int16_t utf8Caller;
};

TEST_F(BbsDevDoorInfoTest, LinkTimeAndCharacterSet) {
  const std::vector<std::string> kNamedRaw = {"BBSDEV.DRP", "", "", "", "         ", "",
                                              "",           "", "", "", "4"};
  std::vector<std::string> namedTelnet = kNamedRaw;
  namedTelnet[10] = "2";
  std::vector<std::string> namedSerial = kNamedRaw;
  namedSerial[10] = "0";
  std::vector<std::string> namedLowerCase = kNamedRaw;
  namedLowerCase[0] = "bbsdev.drp";
  const std::vector<BbsDevCase> cases = {
      {"stdio", {}, {}, 1, 3, 45, 30, 1},
      {"a socket is a telnet socket", {{2, "socket"}, {3, "7"}}, {}, 7, 2, 45, 30, 1},
      {"a local logon", {{2, "local"}}, {}, 0, 0, 45, 30, 1},
      {"code page 437 leaves /U off", {{12, "IBM437"}}, {}, 1, 3, 45, 30, 0},
      {"no forced logoff: 15 minutes", {{11, ""}}, {}, 1, 3, 15, 30, 1},
      {"a logoff time passed: no time", {{11, "1996-12-24T09:00:00Z"}}, {}, 1, 3, 0, 0, 1},
      {"a logoff time years ahead: 32767 minutes",
       {{11, "2096-12-24T09:00:00Z"}},
       {},
       1,
       3,
       32767,
       0,
       1},
      // Named by a description: its line 11 chooses the socket's link, and nothing else of it
      // is read.
      {"named, line 11 = 4: no telnet", {{2, "socket"}, {3, "7"}}, kNamedRaw, 7, 4, 45, 30, 1},
      {"named, line 11 = 2: telnet", {{2, "socket"}, {3, "7"}}, namedTelnet, 7, 2, 45, 30, 1},
      {"named, line 11 = 0: telnet", {{2, "socket"}, {3, "7"}}, namedSerial, 7, 2, 45, 30, 1},
      {"named in small letters", {}, namedLowerCase, 1, 3, 45, 30, 1},
  };
  for (const BbsDevCase& c : cases) {
    SCOPED_TRACE(c.label);
    for (const char* old : {"LINKTO.BBS", "BBSDEV.DRP", "bbsdev.drp"}) std::filesystem::remove(old);
    WriteBbsDev(c.drop, c.description.empty() ? "BBSDEV.DRP" : c.description[0]);
    if (!c.description.empty()) {
      WriteLines("LINKTO.BBS", c.description);
      ::unsetenv("BBSDEV_DRP");  // the description names the file
    }
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    ASSERT_EQ(door->link.Opens().size(), 1u);
    EXPECT_EQ(door->link.Opens()[0].port, c.port);
    EXPECT_EQ(door->link.Opens()[0].useFossil, c.useFossil);
    EXPECT_EQ(door->session.caller.CommPort, c.port);
    EXPECT_EQ(door->session.caller.MinutesLeft, c.minutes);
    EXPECT_EQ(door->session.caller.SecondsLeft, c.seconds);
    EXPECT_EQ(door->session.options.Utf8Caller, c.utf8Caller);
  }
}

TEST_F(BbsDevDoorInfoTest, UtfEightGivenOnTheCommandLineStaysOn) {
  WriteBbsDev({{12, "IBM437"}});
  auto door = NewDoor();
  door->session.options.Utf8Caller = 1;
  ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  EXPECT_EQ(door->session.options.Utf8Caller, 1);
  // The alias is UTF-8 whatever the caller's terminal: converted once.
  EXPECT_EQ(door->session.caller.UserName,
            "Wendy \x99"
            "degaard");
}

// A description for the node is the sysop's own setting: it wins over the environment.
TEST_F(BbsDevDoorInfoTest, TheNodesDescriptionWins) {
  WriteBbsDev({});
  WriteDoorFiles({}, {});
  {
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.UserName, "Joe Caller");
  }
  // For node 3 there is no LINKTO.3: the environment's file is read.
  auto door = NewDoor();
  door->session.options.NodeNumber = 3;
  ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
  EXPECT_EQ(door->session.caller.UserName,
            "Wendy \x99"
            "degaard");
}

TEST_F(BbsDevDoorInfoTest, AFileThatCannotBeReadIsAFailedStep) {
  struct FailCase {
    const char* label;
    Edits drop;
    bool write;
    std::string context;  // after the path
    std::string logged;   // part of the diagnostic log's line
  };
  const std::vector<FailCase> cases = {
      {"missing", {}, false, "Where's %s Door file?", "No such file"},
      {"a serial line", {{2, "fossil"}}, true, "ErrPars %s.", "\"fossil\" is a serial line"},
      {"socket 0", {{2, "socket"}, {3, "0"}}, true, "ErrPars %s.", "is not a descriptor"},
      {"no alias", {{4, "\x1b"}}, true, "ErrPars %s.", "alias is empty"},
      {"twenty lines", {{20, "x"}}, true, "ErrPars %s.", "20 lines"},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::filesystem::remove(kDiagnosticLogName);
    std::filesystem::remove("BBSDEV.DRP");
    std::string path = WriteBbsDev(c.drop);
    if (!c.write) std::filesystem::remove(path);
    std::string context = c.context;
    context.replace(context.find("%s"), 2, path);
    auto door = NewDoor();
    ExpectTrapNotice(RunReadDoorInfo(door->session), *door, context);
    EXPECT_TRUE(door->link.Opens().empty());
    std::ifstream log(kDiagnosticLogName);
    std::string all((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find(c.logged), std::string::npos) << all;
  }
  // A file over 64 KB is not taken in.
  std::string path = WriteBbsDev({{14, std::string(70 * 1024, 'x')}});
  auto door = NewDoor();
  ExpectTrapNotice(RunReadDoorInfo(door->session), *door, "Where's " + path + " Door file?");
}

}  // namespace
}  // namespace quilltag::testing
