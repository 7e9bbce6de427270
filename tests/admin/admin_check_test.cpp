// quilltag-admin check on door folders broken in the ways new set-ups are.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "admin_test_support.h"
#include "store/echo/message_area.h"
#include "tests/wall/echo/echo_test_support.h"

namespace quilltag::testing {
namespace {

// The user a BBS runs its doors as, when the tests run as root.
constexpr uid_t kBbsUser = 65534;

const char* const kTelnetDescription =
    "DOOR32.SYS\n07 01 30\n02 01 10\n09 01 05\n10 01 01 1234\n03 01 10\nN81\n0\n0\n0\n2\n";
// DOOR32.SYS for a telnet caller: comm type 2, socket handle 77.
const char* const kTelnetDropFile =
    "2\n77\n115200\nSome BBS\n12\nDora Vance\nQuill Rider\n30\n52\n1\n3\n";
// DOOR32.SYS as Synchronet writes it for a stdio door: comm type 0, handle -1.
const char* const kSynchronetStdioDropFile =
    "0\n-1\n115200\nSynchronet\n27\nMarisol Quintero\nNight Heron\n50\n41\n1\n2\n";
// DOOR32.SYS from a BBS that runs the door on a pty: handle -1.
const char* const kStdioDropFile =
    "2\n-1\n38400\nSome BBS\n88\nWendell Okafor\nWendell\n20\n23\n1\n2\n";

// The user check tests for: the folder's owner when the tests run as root, else the tests' user.
std::string DoorUserName() {
  passwd* entry = ::getpwuid(::geteuid() == 0 ? kBbsUser : ::geteuid());
  return entry != nullptr ? entry->pw_name : "user " + std::to_string(::geteuid());
}

// How check names that user in its sentences about the door folder.
std::string DoorUserWords() {
  return DoorUserName() + (::geteuid() == 0 ? " (the folder's owner)" : "");
}

// A door folder set up as install.sh --user leaves it, with the telnet sample description and a
// drop file for a caller; each case then breaks one thing.
class CheckTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    ::unsetenv("QUILLTAG_DEVICE");
    ::unsetenv("BBSDEV_DRP");
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(QUILLTAG_SOURCE_DIR) + "/themes")) {
      std::filesystem::copy_file(entry.path(), entry.path().filename());
    }
    WriteFile("LINKTO.BBS", kTelnetDescription);
    WriteFile("DOOR32.SYS", kTelnetDropFile);
    WriteFile("Wall.0", std::string(800, ' '));
  }

  // Hands the folder and everything in it to the door's user, as install.sh --user does; run as
  // another user the folder is already that user's.
  static void HandOver() {
    if (::geteuid() != 0) return;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      ASSERT_EQ(::chown(entry.path().c_str(), kBbsUser, kBbsUser), 0);
    }
    ASSERT_EQ(::chown(".", kBbsUser, kBbsUser), 0);
  }

  void TearDown() override {
    ::unsetenv("BBSDEV_DRP");
    AdminTest::TearDown();
  }

  // Writes a BBSDEV.DRP (the sample's lines after the edits) and names it in BBSDEV_DRP.
  void WriteBbsDev(const std::vector<std::pair<int, std::string>>& edits) {
    std::vector<std::string> lines = {"1.0",
                                      "stdio",
                                      "",
                                      "\xc3\x85sa Lindqvist",
                                      "1207",
                                      "80",
                                      "25",
                                      "Y",
                                      "N",
                                      "",
                                      "",
                                      "UTF-8",
                                      "sv-SE",
                                      "Example BBS 1.0",
                                      "Quill Point BBS",
                                      "The Sysop",
                                      "50",
                                      "3",
                                      "N"};
    for (const auto& [number, text] : edits) lines[number - 1] = text;
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    WriteFile("BBSDEV.DRP", bytes);
    ::setenv("BBSDEV_DRP", (std::filesystem::current_path() / "BBSDEV.DRP").c_str(), 1);
  }

  // Gives a file or folder made after HandOver to the door's user.
  static void GiveToDoorUser(const std::string& path) {
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(path.c_str(), kBbsUser, kBbsUser), 0);
    }
  }

  // Shares wall 0 over the folder "area" with this QTECHO.CFG, both the door user's.
  void ShareWall(const std::string& config) {
    WriteFile("QTECHO.CFG", config);
    std::filesystem::create_directory("area");
    GiveToDoorUser("QTECHO.CFG");
    GiveToDoorUser("area");
  }

  // Replaces line n (from 1) of the description.
  void SetDescriptionLine(int n, const std::string& text) {
    std::string lines = ReadFile("LINKTO.BBS");
    std::string out;
    size_t start = 0;
    for (int k = 1; start < lines.size(); ++k) {
      size_t end = lines.find('\n', start);
      out += (k == n ? text : lines.substr(start, end - start)) + "\n";
      start = end + 1;
    }
    WriteFile("LINKTO.BBS", out);
  }
};

TEST_F(CheckTest, WorkingFolderShowsWhatTheDoorWouldDo) {
  HandOver();
  Result r = Admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("caller \"Quill Rider\", 52 minutes and 30 seconds, ANSI"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("telnet socket handle 77"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("0 SEAFLOOR, 1 BRICKWAL, 2 QUILLTAG, 3 REDBONE"), std::string::npos);
  EXPECT_NE(r.out.find("No problems found."), std::string::npos) << r.out;
}

class BrokenFolderTest;

// Each broken folder gives exactly one problem, in words that name the mistake.
struct BrokenFolder {
  const char* name;
  std::function<void(BrokenFolderTest&)> breakIt;
  std::string says;
  std::vector<std::string> args = {"check"};
  // The sentence's other part, around a part only known when it runs (the folder's path).
  std::string alsoSays = "";
};

class BrokenFolderTest : public CheckTest, public ::testing::WithParamInterface<BrokenFolder> {
 public:
  using CheckTest::GiveToDoorUser;
  using CheckTest::SetDescriptionLine;
  using CheckTest::ShareWall;
  using CheckTest::WriteBbsDev;
  using CheckTest::WriteFile;
};

TEST_P(BrokenFolderTest, NamesTheMistake) {
  const BrokenFolder& c = GetParam();
  HandOver();
  c.breakIt(*this);
  Result r = Admin(c.args);
  EXPECT_EQ(r.status, 1) << r.out;
  size_t problems = 0;
  for (size_t at = r.out.find("\n- "); at != std::string::npos; at = r.out.find("\n- ", at + 1)) {
    ++problems;
  }
  EXPECT_EQ(problems, 1u) << r.out;
  EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(c.alsoSays), std::string::npos) << r.out;
}

const char* const kSharedConfig = "AREA area\nADDRESS 2:1/1\nORIGIN Quill\n";

std::string FolderNotWritable() {
  return ::geteuid() == 0 ? "belongs to root: a BBS that runs its doors as its own user cannot post"
                          : "cannot create files in";
}

INSTANTIATE_TEST_SUITE_P(
    Folders, BrokenFolderTest,
    ::testing::Values(
        BrokenFolder{"ShortLine5", [](BrokenFolderTest& t) { t.SetDescriptionLine(5, "00 00 00"); },
                     "LINKTO.BBS line 5 \"00 00 00\" is 8 characters long; it needs at least 9"},
        BrokenFolder{"FolderNotWritable",
                     [](BrokenFolderTest&) {
                       if (::geteuid() == 0) {
                         ASSERT_EQ(::chown(".", 0, 0), 0);
                       } else {
                         ASSERT_EQ(::chmod(".", 0555), 0);
                       }
                     },
                     FolderNotWritable()},
        BrokenFolder{"WallFileNotWritable",
                     [](BrokenFolderTest&) {
                       if (::geteuid() == 0) {
                         ASSERT_EQ(::chown("Wall.0", 0, 0), 0);
                       } else {
                         ASSERT_EQ(::chmod("Wall.0", 0444), 0);
                       }
                     },
                     "cannot write Wall.0"},
        BrokenFolder{
            "HandleMinusOneOnTheSocketLink",
            [](BrokenFolderTest& t) { t.WriteFile("DOOR32.SYS", kStdioDropFile); },
            "port -1 in DOOR32.SYS is below 0 and names no caller's link (link mode 2 on line 11 "
            "of LINKTO); for a caller on standard input and output use link mode 3"},
        BrokenFolder{"SocketHandleOnTheSerialLink",
                     [](BrokenFolderTest& t) { t.SetDescriptionLine(11, "0"); },
                     "port 77 (drop file line 2): line 11 = 0 drives a serial device, and "
                     "/dev/ttyS76 does not exist: DOOR32.SYS gives a socket handle there"},
        BrokenFolder{"ConnectionTypeReadAsTheSocket",
                     [](BrokenFolderTest& t) { t.SetDescriptionLine(3, "01 01 10"); },
                     "port 2 (drop file line 1) with line 11 = 2 would be the door's own standard"},
        BrokenFolder{"MissingBackdrop",
                     [](BrokenFolderTest&) { std::filesystem::remove("BRICKWAL.ANS"); },
                     "theme 1 \"BRICKWAL\": the backdrop BRICKWAL.ANS is missing"},
        BrokenFolder{"MissingLayout",
                     [](BrokenFolderTest&) { std::filesystem::remove("REDBONE.POS"); },
                     "theme 3 \"REDBONE\": the layout REDBONE.POS is missing"},
        BrokenFolder{"NoDescription",
                     [](BrokenFolderTest&) { std::filesystem::remove("LINKTO.BBS"); },
                     "no LINKTO.BBS in this folder"},
        BrokenFolder{"NoDescriptionForTheNode",
                     [](BrokenFolderTest&) {},
                     "no LINKTO.3 in this folder",
                     {"check", "--node", "3"}},
        BrokenFolder{"TenLineDescription",
                     [](BrokenFolderTest& t) {
                       std::string lines = kTelnetDescription;
                       t.WriteFile("LINKTO.BBS", lines.substr(0, lines.rfind("2\n")));
                     },
                     "LINKTO.BBS has 10 lines; the door needs eleven: the door would stop with "
                     "\"Possible: Not all 10 lines in LINKTO\""},
        BrokenFolder{"TimeUnitMisspelt",
                     [](BrokenFolderTest& t) { t.SetDescriptionLine(4, "09 01 05 secs"); },
                     "LINKTO.BBS line 4 has \"secs\" after its locator: the door reads the value "
                     "as minutes; write \"seconds\" there"},
        BrokenFolder{"BbsDevSerialLine",
                     [](BrokenFolderTest& t) {
                       std::filesystem::remove("LINKTO.BBS");
                       t.WriteBbsDev({{2, "fossil"}});
                     },
                     "BBSDEV.DRP: line 2: communications type \"fossil\" is a serial line this "
                     "door does not drive"},
        BrokenFolder{"BbsDevTelnetIsNoType",
                     [](BrokenFolderTest& t) {
                       std::filesystem::remove("LINKTO.BBS");
                       t.WriteBbsDev({{2, "telnet"}, {3, "77"}});
                     },
                     "BBSDEV.DRP: line 2: \"telnet\" is no communications type"},
        BrokenFolder{"BbsDevSocketOnStandardError",
                     [](BrokenFolderTest& t) {
                       std::filesystem::remove("LINKTO.BBS");
                       t.WriteBbsDev({{2, "socket"}, {3, "2"}});
                     },
                     "socket handle 2 (BBSDEV.DRP line 3) with line 11 = 2 would be the door's "
                     "own standard input, output or error"},
        BrokenFolder{"BbsDevCharacterSetTheDoorCannotWrite",
                     [](BrokenFolderTest& t) {
                       std::filesystem::remove("LINKTO.BBS");
                       t.WriteBbsDev({{12, "ISO-8859-1"}});
                     },
                     "character set \"ISO-8859-1\": the door writes only code page 437, or "
                     "UTF-8 with /U"},
        BrokenFolder{"BbsDevSmallScreen",
                     [](BrokenFolderTest& t) {
                       std::filesystem::remove("LINKTO.BBS");
                       t.WriteBbsDev({{6, "40"}});
                     },
                     "the caller's screen is 40x25: the wall is drawn for 80 columns and 24 "
                     "lines"},
        BrokenFolder{"DropFileTooShort",
                     [](BrokenFolderTest& t) { t.WriteFile("DOOR32.SYS", "2\n77\n"); },
                     "drop file DOOR32.SYS does not fit LINKTO.BBS's locators"},
        BrokenFolder{"SerialDeviceTheDoorUserCannotOpen",
                     [](BrokenFolderTest& t) {
                       t.SetDescriptionLine(11, "0");
                       t.WriteFile("ttyQT", "");
                       ASSERT_EQ(::chmod("ttyQT", ::geteuid() == 0 ? 0600 : 0), 0);
                       ::setenv("QUILLTAG_DEVICE", "ttyQT", 1);
                     },
                     "- port 77 (drop file line 2): " + DoorUserName() +
                         " may not open ttyQT for reading and writing (the serial devices' group "
                         "is usually dialout)\n"},
        BrokenFolder{
            "NegativePortOnTheSerialLink",
            [](BrokenFolderTest& t) {
              t.WriteFile("DOOR32.SYS", kStdioDropFile);
              t.SetDescriptionLine(11, "0");
            },
            "- port -1 in DOOR32.SYS is below 0 and names no caller's link (link mode 0 on "
            "line 11 of LINKTO); for a caller on standard input and output use link mode "
            "3: the door would stop with \"Possible: ErrPars DOOR32.SYS.\". A BBS that "
            "writes -1 as the handle runs the door on standard input and output, as in "
            "examples/door32-stdio\n"},
        BrokenFolder{"DropFileIsAFolder",
                     [](BrokenFolderTest& t) {
                       std::filesystem::remove("DOOR32.SYS");
                       std::filesystem::create_directory("DOOR32.SYS");
                       t.GiveToDoorUser("DOOR32.SYS");
                     },
                     "- drop file DOOR32.SYS is a folder: the door would stop with \"Possible: "
                     "Where's DOOR32.SYS Door file?\" (DOOR32.SYS: not a regular file (a "
                     "folder))\n"},
        BrokenFolder{"FolderTheDoorUserCannotWrite",
                     [](BrokenFolderTest&) { ASSERT_EQ(::chmod(".", 0555), 0); },
                     "- " + DoorUserWords() + " cannot create files in /",
                     {"check"},
                     ": a posting replaces the wall file through a temporary file beside it, so "
                     "every caller's line would be lost; install with scripts/install.sh --user " +
                         DoorUserName() + " or make the folder writable for that user\n"},
        BrokenFolder{"MisspeltArea",
                     [](BrokenFolderTest& t) { t.ShareWall("AREA aera\nADDRESS 2:1/1\n"); },
                     "- the echo area aera (AREA in QTECHO.CFG) does not exist: correct AREA, or "
                     "create the folder the tosser writes the echo's messages into and give it "
                     "to " +
                         DoorUserName() + "\n"},
        BrokenFolder{"AreaTheDoorUserCannotWrite",
                     [](BrokenFolderTest& t) {
                       t.ShareWall(kSharedConfig);
                       if (::geteuid() == 0) {
                         ASSERT_EQ(::chown("area", 0, 0), 0);
                       } else {
                         ASSERT_EQ(::chmod("area", 0555), 0);
                       }
                     },
                     "- the echo area area (AREA in QTECHO.CFG) belongs to " +
                         std::string(::geteuid() == 0 ? "root" : DoorUserName()) +
                         " and cannot be read and written by " + DoorUserName() +
                         ": the door can neither take the network's lines nor export its "
                         "postings; run the tosser as " +
                         DoorUserName() + " and give the folder to that user (chown -R " +
                         DoorUserName() + " area)\n"},
        BrokenFolder{"AreaIsAFile",
                     [](BrokenFolderTest& t) {
                       t.WriteFile("msgs", "");
                       t.ShareWall("AREA msgs\nADDRESS 2:1/1\n");
                     },
                     "- the echo area msgs (AREA in QTECHO.CFG) is not a folder: AREA names the "
                     "folder of the echo's *.msg files\n"},
        BrokenFolder{"AddressWithoutANode",
                     [](BrokenFolderTest& t) { t.ShareWall("AREA area\nADDRESS 2:1\n"); },
                     "- QTECHO.CFG line 2: '2:1' is not an address like 2:1/1 (zone:net/node): "
                     "the wall is not shared until this is mended\n"},
        BrokenFolder{"EchoConfigurationIsAFolder",
                     [](BrokenFolderTest& t) {
                       t.ShareWall(kSharedConfig);
                       std::filesystem::remove("QTECHO.CFG");
                       std::filesystem::create_directory("QTECHO.CFG");
                     },
                     "- QTECHO.CFG: not a regular file (a folder): the wall is not shared until "
                     "this is mended\n"},
        BrokenFolder{"EchoConfigurationTooLarge",
                     [](BrokenFolderTest& t) {
                       t.ShareWall(std::string(kSharedConfig) + std::string(9000, '#'));
                     },
                     "- QTECHO.CFG: larger than 8192 bytes: the wall is not shared until this is "
                     "mended\n"},
        BrokenFolder{"BlockFileWithALineTheDoorCannotRead",
                     [](BrokenFolderTest& t) {
                       t.ShareWall(kSharedConfig);
                       t.WriteFile("QTBLOCK.CFG",
                                   "# by hand\nblock source Spam BBS\nblock author Spam Sam\n");
                     },
                     "- QTBLOCK.CFG line 3: an author alone blocks nothing: add a source or an "
                     "address: the door takes no line from the network until this is mended\n"},
        BrokenFolder{
            "BlockFileOfRandomBytes",
            [](BrokenFolderTest& t) {
              t.ShareWall(kSharedConfig);
              std::string garbage;  // one line of it: no line feed
              for (int k = 0; k < 300; ++k) {
                char c = static_cast<char>((k * 37) % 256);
                garbage += c == '\n' ? 'x' : c;
              }
              t.WriteFile("QTBLOCK.CFG", garbage);
            },
            "- QTBLOCK.CFG line 1: not a rule (a rule starts with block, removed or caller): the "
            "door takes no line from the network until this is mended\n"},
        BrokenFolder{"MisspeltKey",
                     [](BrokenFolderTest& t) { t.ShareWall("AREA area\nADRESS 2:1/1\n"); },
                     "- QTECHO.CFG line 2: unknown key ADRESS (is it ADDRESS?): the wall is not "
                     "shared until this is mended\n"},
        BrokenFolder{"AnotherBoardsAddress",
                     [](BrokenFolderTest& t) {
                       t.ShareWall(kSharedConfig);
                       NetworkMessage theirs;  // "The other board", at 2:1/1 too
                       theirs.msgidBoard = theirs.originBoard = "2:1/1";
                       t.WriteFile(MessagePath("area", 2), theirs.Bytes());
                       NetworkMessage ours = theirs;
                       ours.serial = "00000002";
                       t.WriteFile(MessagePath("area", 3), ours.Bytes());
                     },
                     "- 2 of the area's newest 2 messages carry this board's ADDRESS 2:1/1 but "
                     "name another board, \"The other board\", on their origin line (this "
                     "board's ORIGIN is \"Quill\"): 2:1/1 is probably that board's address, and "
                     "the door skips its messages as this board's own\n"}),
    [](const ::testing::TestParamInfo<BrokenFolder>& info) { return info.param.name; });

// What check says of each kind of link and drop file that works.
struct WorkingFolder {
  const char* name;
  std::function<void(CheckTest&)> setUp;
  std::vector<std::string> says;
};

class WorkingFolderTest : public CheckTest, public ::testing::WithParamInterface<WorkingFolder> {
 public:
  using CheckTest::SetDescriptionLine;
  using CheckTest::WriteBbsDev;
  using CheckTest::WriteFile;
};

TEST_P(WorkingFolderTest, SaysWhatTheDoorWouldDo) {
  const WorkingFolder& c = GetParam();
  c.setUp(*this);
  HandOver();
  Result r = Admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  for (const std::string& said : c.says) EXPECT_NE(r.out.find(said), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Folders, WorkingFolderTest,
    ::testing::Values(
        WorkingFolder{"TelnetSocket",
                      [](CheckTest&) {},
                      {"the telnet socket handle 77 the BBS passes (line 11 = 2)",
                       "Synchronet's native socket doors) needs line 11 = 4"}},
        WorkingFolder{
            "RawSocket",
            [](CheckTest& t) { static_cast<WorkingFolderTest&>(t).SetDescriptionLine(11, "4"); },
            {"the socket handle 77 the BBS passes, plain bytes (line 11 = 4"}},
        WorkingFolder{"StdioWithoutAHandle",
                      [](CheckTest& t) {
                        auto& w = static_cast<WorkingFolderTest&>(t);
                        w.SetDescriptionLine(11, "3");
                        w.WriteFile("DOOR32.SYS", kSynchronetStdioDropFile);
                      },
                      {"the caller on standard input and output (line 11 = 3, whatever the "
                       "port); the BBS wrote -1 there (drop file line 2)"}},
        // Synchronet's stdio door read at its comm type 0, as newer ENiGMA writes 0 and 0 and
        // WWIV comm type 0 for every caller: still the caller on standard input and output.
        WorkingFolder{"StdioReadAtCommTypeZero",
                      [](CheckTest& t) {
                        auto& w = static_cast<WorkingFolderTest&>(t);
                        w.SetDescriptionLine(3, "01 01 10");
                        w.SetDescriptionLine(11, "3");
                        w.WriteFile("DOOR32.SYS", kSynchronetStdioDropFile);
                      },
                      {"the caller on standard input and output (line 11 = 3, whatever the "
                       "port); the BBS wrote 0 there (drop file line 1)"}},
        WorkingFolder{"TimeInSeconds",
                      [](CheckTest& t) {
                        auto& w = static_cast<WorkingFolderTest&>(t);
                        w.SetDescriptionLine(4, "09 01 08 seconds");
                        w.WriteFile("DOOR32.SYS",
                                    "2\n77\n115200\nWWIV 5.9\n12\nDora Vance\n"
                                    "Quill Rider\n30\n15180\n1\n3\n");
                      },
                      {"253 minutes and 0 seconds", "the drop file's value is read as seconds"}},
        WorkingFolder{"BbsDevFromTheEnvironment",
                      [](CheckTest& t) {
                        std::filesystem::remove("LINKTO.BBS");
                        static_cast<WorkingFolderTest&>(t).WriteBbsDev({});
                      },
                      {"no LINKTO.BBS in this folder: the door reads the BBSDEV.DRP that "
                       "BBSDEV_DRP names",
                       "caller \"\u00c5sa Lindqvist\", 15 minutes and 30 seconds, ANSI",
                       "character set \"UTF-8\": /U is on by itself",
                       "language \"sv-SE\", the door speaks English; screen 80x25, node \"3\"",
                       "the caller on standard input and output (BBSDEV.DRP: stdio)"}},
        WorkingFolder{"BbsDevSocketFromTheEnvironment",
                      [](CheckTest& t) {
                        std::filesystem::remove("LINKTO.BBS");
                        static_cast<WorkingFolderTest&>(t).WriteBbsDev({{2, "socket"}, {3, "77"}});
                      },
                      {"the telnet socket handle 77 the BBS passes"}},
        WorkingFolder{"BbsDevNamedWithARawSocket",
                      [](CheckTest& t) {
                        auto& w = static_cast<WorkingFolderTest&>(t);
                        w.WriteBbsDev({{2, "socket"}, {3, "77"}, {12, "IBM437"}});
                        ::unsetenv("BBSDEV_DRP");
                        w.SetDescriptionLine(1, "BBSDEV.DRP");
                        w.SetDescriptionLine(11, "4");
                      },
                      {"character set \"IBM437\": code page 437, as the door writes",
                       "the socket handle 77 the BBS passes, plain bytes"}}),
    [](const ::testing::TestParamInfo<WorkingFolder>& info) { return info.param.name; });

// A shared wall set up right: what check says of it, and of a byte-order mark the door skips.
TEST_F(CheckTest, AWorkingSharedWallIsShown) {
  HandOver();
  ShareWall(
      "\xEF\xBB\xBF"
      "AREA area\nADDRESS 2:1/1\nORIGIN Quill\nDAILYCAP 30\n");
  NetworkMessage ours;  // this board's own posting, come back
  ours.msgidBoard = ours.originBoard = "2:1/1";
  std::string bytes = ours.Bytes();
  size_t name = bytes.find("The other board");
  ASSERT_NE(name, std::string::npos);
  bytes.replace(name, 15, "Quill");
  WriteFile(MessagePath("area", 2), bytes);
  Result r = Admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("QTECHO.CFG starts with a UTF-8 byte-order mark (some editors write "
                       "one): the door skips it"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("echomail: Wall.0 is shared through area as 2:1/1, origin \"Quill\", at "
                       "most 30 lines a day from one board"),
            std::string::npos)
      << r.out;
  // Blocks written by hand, as a person writes them, are read.
  WriteFile("QTBLOCK.CFG",
            "\xEF\xBB\xBF# mine\r\nBLOCK Source Spam BBS\r\nremoved 2:1/9 00000001\r\n");
  r = Admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("QTBLOCK.CFG: 1 blocks, 1 removed network lines remembered"),
            std::string::npos)
      << r.out;
}

// A wall linked from another folder: check says where its history and flood record are kept,
// and that a wall shared over echomail is not to be linked.
TEST_F(CheckTest, ALinkedWallSaysWhereItsFilesAreAndThatEchomailIsNotLinked) {
  std::filesystem::create_directory("main");
  WriteFile("main/Wall.2", std::string(800, ' '));
  std::filesystem::remove("Wall.0");
  std::filesystem::create_symlink("main/Wall.2", "Wall.0");
  WriteFile("QTHIST.0", "");
  HandOver();
  const std::string main = std::filesystem::canonical("main").string();
  Result r = Admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Wall.0 is a link to " + main +
                       "/Wall.2: the wall's history and flood "
                       "record are kept beside it (" +
                       main + "/QTHIST.2, " + main + "/QTFLOOD.2)"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("QTHIST.0 in this folder is not read"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("QTFLOOD.0 in this folder"), std::string::npos) << r.out;
  struct Case {
    const char* config;
    const char* where;
  };
  for (const Case& c : {Case{"main/QTECHO.CFG", "QTECHO.CFG in "},
                        Case{"QTECHO.CFG", "this folder's QTECHO.CFG"}}) {
    SCOPED_TRACE(c.config);
    std::filesystem::remove("main/QTECHO.CFG");
    std::filesystem::remove("QTECHO.CFG");
    WriteFile(c.config, std::string("AREA area\nADDRESS 2:1/1\nWALL ") +
                            (std::string(c.config) == "QTECHO.CFG" ? "0" : "2") + "\n");
    r = Admin({"check"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find(std::string("Wall.0 is a link to another folder's wall, and ") + c.where),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("give a wall shared over echomail one door folder"), std::string::npos)
        << r.out;
  }
}

// Bytes from the door's files reach the sysop's terminal as code page 437 glyphs, never as
// control bytes.
// A shared wall's QTBLOCK.CFG of thousands of lines that are no rule: the first ten are named, the
// rest counted in one line, so the output stays a screenful whatever the file holds.
TEST_F(CheckTest, ManyUnreadableBlockLinesAreNamedTenAndCounted) {
  std::string garbage;
  for (int k = 0; k < 5000; ++k) garbage += "no rule " + std::to_string(k) + "\n";
  ShareWall(kSharedConfig);
  WriteFile("QTBLOCK.CFG", garbage);
  HandOver();
  Result r = Admin({"check"});
  EXPECT_EQ(r.status, 1);
  size_t named = 0;
  for (size_t at = r.out.find("- QTBLOCK.CFG line "); at != std::string::npos;
       at = r.out.find("- QTBLOCK.CFG line ", at + 1)) {
    ++named;
  }
  EXPECT_EQ(named, 10u) << r.out.substr(0, 2000);
  EXPECT_NE(r.out.find("- QTBLOCK.CFG: 4990 more lines that cannot be read"), std::string::npos);
  EXPECT_EQ(r.out.find("line 11:"), std::string::npos);
  EXPECT_LT(r.out.size(), 8000u);
}

TEST_F(CheckTest, ControlBytesInTheFilesAreShownAsGlyphs) {
  WriteFile("DOOR32.SYS",
            "2\n77\n115200\nSome BBS\n12\nDora\nQuill\x1b[2J\x07\x82\n30\n52\n1\n3\n");
  WriteFile("QTW.DAT", "0 SEA\x1b]0;x\x07\n");
  HandOver();
  Result r = Admin({"check"});
  EXPECT_EQ(r.out.find('\x1b'), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find('\x07'), std::string::npos) << r.out;
  // The door itself blanks control bytes in the caller's name when it reads the drop file.
  EXPECT_NE(r.out.find("caller \"Quill [2J \u00e9\""), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("theme 0 \"SEA\u2190]0;x\u2022\""), std::string::npos) << r.out;
}

// The BBS writes the drop file for each caller: without one the rest is still checked.
TEST_F(CheckTest, MissingDropFileIsNoProblem) {
  std::filesystem::remove("DOOR32.SYS");
  HandOver();
  Result r = Admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("drop file DOOR32.SYS is not there now"), std::string::npos) << r.out;
}

// check reads only: no catalogue, wall file or temporary file appears.
TEST_F(CheckTest, ChangesNothing) {
  std::filesystem::remove("Wall.0");
  HandOver();
  Result r = Admin({"check"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("QTW.DAT is missing: the door writes the default catalogue"),
            std::string::npos);
  EXPECT_FALSE(Exists("QTW.DAT"));
  EXPECT_FALSE(Exists("Wall.0"));
}

TEST_F(CheckTest, VersionAnswers) {
  Result r = Admin({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "quilltag-admin (QuillTag) 1.0b\n"
            "Copyright (c) 2026 the QuillTag developers.\n"
            "License: MIT <https://opensource.org/licenses/MIT>.\n"
            "This is free software: you are free to change and redistribute it.\n"
            "There is NO WARRANTY, to the extent permitted by law.\n");
}

}  // namespace
}  // namespace quilltag::testing
