// quilltag-admin's commands on real files in a temporary door folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "admin/preview.h"
#include "admin_test_support.h"
#include "door/testing/test_session.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_record.h"
#include "wall/posting.h"

namespace quilltag::testing {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// Entry 1 is the zero bytes of a new wall; entry 2 has colour codes; entry 3 control bytes and
// code page 437 characters.
Entries SampleEntries() {
  Entries entries = {{std::string(13, '\0'), std::string(55, '\0')},
                     {"Anna", "Hi `4there`7!"},
                     {"Bob\x01", "Caf\x82 \x1b[2J \xb0"}};
  // Entries 4 to 10 are named by their own position, so entry k for k of 4 or more is "Sigk" with
  // "Text k", which later tests rely on when they build expected text from a number.
  for (int k = 4; k <= 10; ++k) {
    entries.push_back({"Sig" + std::to_string(k), "Text " + std::to_string(k)});
  }
  return entries;
}

// List's lines for plain entries numbered from first.
std::string ListingOf(const Entries& entries, size_t first) {
  std::string out;
  for (size_t k = 0; k < entries.size(); ++k) {
    size_t number = first + k;
    // Numbers under 10 get a leading space so numbers right-align in two columns: 4 becomes " 4",
    // while 10 stays "10".
    std::string line = (number < 10 ? " " : "") + std::to_string(number) + "  " + entries[k].first;
    // Names must be at most 13 bytes, since the pad is 13 minus the name's size; "Sig4" gets 9
    // spaces, so its text starts at the same column as every other row's.
    line += std::string(13 - entries[k].first.size(), ' ') + "  " + entries[k].second;
    out += line + "\n";
  }
  return out;
}

// Each test starts with Wall.0 holding the ten sample entries; the base fixture's SetUp runs
// first, and the file is written in the current folder it leaves.
class AdminCommandsTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    WriteFile("Wall.0", Wall(SampleEntries()));
  }
};

TEST_F(AdminCommandsTest, ListShowsEntriesAsTypedInUtf8) {
  Result r = Admin({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // Entry 1's zero bytes list as an empty name and text, so its line is only the number; entries 2
  // and 3 are spelled out because their bytes come back translated to UTF-8, while entries 4 to 10
  // come from ListingOf.
  std::string expected =
      " 1\n"
      " 2  Anna           Hi `4there`7!\n"
      " 3  Bob\xe2\x98\xba           Caf\xc3\xa9 \xe2\x86\x90[2J \xe2\x96\x91\n";
  Entries all = SampleEntries();
  // Skipping the first three entries and numbering from 4 keeps ListingOf's numbers in step with
  // the wall positions.
  std::string tail = ListingOf(Entries(all.begin() + 3, all.end()), 4);
  EXPECT_EQ(r.out, expected + tail);
}

TEST_F(AdminCommandsTest, ListInColourAppliesTheCodes) {
  Result r = Admin({"list", "--ansi"});
  ASSERT_EQ(r.status, 0);
  // Cuts out entry 2's line by finding its " 2  " prefix and stopping at the next newline.
  std::string line2 = r.out.substr(r.out.find(" 2  "));
  line2 = line2.substr(0, line2.find('\n'));
  // The 9 pad spaces (13 minus 4 for "Anna") come after the reset code, so colour codes do not
  // count toward the column width.
  EXPECT_EQ(line2, " 2  \x1b[1;36;40mAnna\x1b[0m" + std::string(9, ' ') +
                       "  \x1b[0;36;40mHi \x1b[0;31;40mthere\x1b[0;37;40m!\x1b[0m");
  // The stored escape byte is shown as its picture, never sent to the terminal.
  EXPECT_NE(r.out.find("\xe2\x86\x90[2J"), std::string::npos);
  EXPECT_EQ(r.out.find("\x1b[2J"), std::string::npos);
}

TEST_F(AdminCommandsTest, ListNamesWhereEntriesFromOtherBoardsCameFrom) {
  std::filesystem::create_directory("area");
  WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nWALL 0\n");
  EchoRecord record;
  record.timesInUtc = true;
  // The first source sits at ADDRESS 2:1/1, the board's own address from the config, so entry 4
  // lists with no bracketed source.
  record.AddTimed({1, "2:1/1 00000001", "Sig4", "Text 4", "This board"});
  record.AddTimed({2, "1.fsx_dat@21:1/100 2f83d693#2", "Sig9", "Text 9", "Rita's Place"});
  record.AddTimed({3, "2:1/2 00000005", "Sig10", "Text 10", ""});  // timed before sources
  WriteFile(kEchoRecordName, EncodeEchoRecord(record));
  Result r = Admin({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  Entries all = SampleEntries();
  // Entries 4 to 8 list plainly; entry 9 shows its source name and the address inside its origin
  // string, and entry 10, whose source name is empty, shows only its address.
  std::string expected = ListingOf(Entries(all.begin() + 3, all.begin() + 8), 4) +
                         " 9  Sig9           Text 9  [Rita's Place, 21:1/100]\n"
                         "10  Sig10          Text 10  [2:1/2]\n";
  EXPECT_EQ(r.out.substr(r.out.find(" 4  ")), expected);
  // A broken set-up is for check to report: the entries are still listed.
  WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1\n");
  r = Admin({"list"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find("Rita"), std::string::npos);
  EXPECT_EQ(r.out.find("2:1/2"), std::string::npos);
}

TEST_F(AdminCommandsTest, ListOfAnotherWall) {
  WriteFile("Wall.3", Wall(Entries(10, {"Three", "On wall three"})));
  Result r = Admin({"list", "--wall", "3"});
  ASSERT_EQ(r.status, 0);
  // Only the first 30 characters are compared, enough to see entry 1 of Wall.3 rather than Wall.0.
  EXPECT_EQ(r.out.substr(0, 30), " 1  Three          On wall thr");
}

class RemoveTest : public AdminCommandsTest, public ::testing::WithParamInterface<int> {};

TEST_P(RemoveTest, EntriesAboveMoveDownAndABlankGoesInAtTheTop) {
  const int k = GetParam();
  // Bytes appended after the wall data must survive the rewrite unchanged, as the check after the
  // command shows.
  WriteFile("Wall.0", Wall(SampleEntries()) + "TAIL");
  ::chmod("Wall.0", 0640);
  // The door's user owns the wall; the sysop's tool runs as root.
  ASSERT_EQ(::chown("Wall.0", kDoorUser, kDoorGroup), 0);
  Result r = Admin({"remove", std::to_string(k)});
  ASSERT_EQ(r.status, 0) << r.err;

  Entries before = SampleEntries();
  // The expected wall is a blank entry first, then the other nine in their old order.
  Entries after = {{"", ""}};
  for (int j = 1; j <= 10; ++j) {
    if (j != k) after.push_back(before[j - 1]);
  }
  EXPECT_EQ(ReadFile("Wall.0"), Wall(after) + "TAIL");
  // The 0640 mode set above must be kept by the rewrite.
  EXPECT_EQ(std::filesystem::status("Wall.0").permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                std::filesystem::perms::group_read);
  struct stat info {};
  ASSERT_EQ(::stat("Wall.0", &info), 0);
  // Owner and group must still be the door's, although the tool runs as root.
  EXPECT_EQ(info.st_uid, kDoorUser);
  EXPECT_EQ(info.st_gid, kDoorGroup);

  // Entry 2 keeps its colour codes as typed, others follow the Sigk pattern; e.g. k = 7 gives
  // "Sig7" "Text 7".
  std::string shown = k == 2
                          ? "\"Anna\" \"Hi `4there`7!\""
                          : "\"Sig" + std::to_string(k) + "\" \"Text " + std::to_string(k) + "\"";
  // Entry 1 holds only zero bytes, so it is shown as an empty name and text.
  if (k == 1) shown = "\"\" \"\"";
  EXPECT_EQ(r.out, "Wall.0: removed entry " + std::to_string(k) + " " + shown + "\n");
  std::string log = ReadFile("QTADMIN.LOG");
  // One line: date and time, who, then what was done.
  EXPECT_EQ(log.rfind("12-24-1996 10:00:00 ", 0), 0u) << log;
  // The only newline is the last byte, so the log holds exactly one line.
  EXPECT_EQ(log.find('\n'), log.size() - 1) << log;
  EXPECT_NE(log.find(": Wall.0: removed entry " + std::to_string(k) + " " + shown + "\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find(shown), std::string::npos);
  // The tool writes only its own log, never the door's.
  EXPECT_FALSE(Exists("QUILLTAG.LOG"));
}

// The first entry, the colour-coded one, a middle one and the last.
INSTANTIATE_TEST_SUITE_P(Entries, RemoveTest, ::testing::Values(1, 2, 7, 10));

TEST_F(AdminCommandsTest, RemoveAndClearTouchOnlyTheWallNamed) {
  WriteFile("Wall.12", Wall(SampleEntries()));
  ASSERT_EQ(Admin({"clear", "--wall", "12"}).status, 0);
  ASSERT_EQ(Admin({"remove", "10", "-w", "12"}).status, 0);
  EXPECT_EQ(ReadFile("Wall.0"), Wall(SampleEntries()));
  // After clear every entry is blank, so removing entry 10 then changes nothing visible.
  EXPECT_EQ(ReadFile("Wall.12"), Wall(Entries(10, {"", ""})));
  std::string log = ReadFile("QTADMIN.LOG");
  // Nine, not ten: entry 1's zero bytes already count as blank.
  EXPECT_NE(log.find("Wall.12: cleared (9 entries were not blank)\n"), std::string::npos);
  EXPECT_NE(log.find("Wall.12: removed entry 10 \"\" \"\"\n"), std::string::npos);
  // One line per command, and nothing for Wall.0.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(AdminCommandsTest, AMissingWallIsNotCreated) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"list", "--wall", "4"}, {"remove", "1", "--wall", "4"}, {"clear", "--wall", "4"}}) {
    Result r = Admin(args);
    // Status 1 marks a failure at run time, unlike status 2 for bad usage.
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err,
              "quilltag-admin: no wall file Wall.4 in this folder (the door creates it for its "
              "first caller)\n");
  }
  EXPECT_FALSE(Exists("Wall.4"));
  // A failed command writes no log line either.
  EXPECT_FALSE(Exists("QTADMIN.LOG"));
}

// One bad command line and the message expected after "quilltag-admin: ".
struct UsageCase {
  std::vector<std::string> args;
  const char* message;
};

class UsageTest : public AdminTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(UsageTest, BadUsageSaysWhatIsWrongAndChangesNothing) {
  WriteFile("Wall.0", Wall(SampleEntries()));
  Result r = Admin(GetParam().args);
  // Usage errors exit with 2, print nothing to standard output and end with the --help hint.
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, std::string("quilltag-admin: ") + GetParam().message +
                       "\nTry 'quilltag-admin --help' for more information.\n");
  EXPECT_EQ(ReadFile("Wall.0"), Wall(SampleEntries()));
  EXPECT_FALSE(Exists("QTADMIN.LOG"));
}

// Covers missing and unknown commands, bad entry and wall numbers, options given to commands they
// do not apply to, malformed dates and addresses, and block's argument rules.
INSTANTIATE_TEST_SUITE_P(
    Cases, UsageTest,
    ::testing::Values(
        UsageCase{{}, "no command given"}, UsageCase{{"frob"}, "unknown command 'frob'"},
        UsageCase{{"list", "extra"}, "list: unexpected 'extra'"},
        UsageCase{{"remove"}, "remove: K is missing"},
        UsageCase{{"remove", "0"}, "remove: K must be an entry number from 1 to 10, not '0'"},
        UsageCase{{"remove", "3x"}, "remove: K must be an entry number from 1 to 10, not '3x'"},
        UsageCase{{"remove", "4", "--ansi"}, "option --ansi does not apply to remove"},
        UsageCase{{"clear", "-o", "x.png"}, "option --output does not apply to clear"},
        UsageCase{{"list", "--wall", "1000"}, "invalid wall number '1000' (0-999)"},
        UsageCase{{"list", "--wall=-1"}, "invalid wall number '-1' (0-999)"},
        UsageCase{{"list", "--wall"}, "option '--wall' needs a value"},
        UsageCase{{"list", "--bogus"}, "unknown option '--bogus'"},
        UsageCase{{"list", "-x"}, "unknown option '-x'"},
        UsageCase{{"log", "--since", "2024-13-01"},
                  "log: invalid date '2024-13-01' (YYYY-MM-DD or MM-DD-YYYY)"},
        UsageCase{{"log", "--since", "24-1-1"},
                  "log: invalid date '24-1-1' (YYYY-MM-DD or MM-DD-YYYY)"},
        UsageCase{{"preview"}, "preview: THEME is missing"},
        UsageCase{{"block"},
                  "block: give --source NAME, --address ADDR, or an --author at one of "
                  "them"},
        UsageCase{{"block", "--author", "Bob"},
                  "block: an author is blocked at a board: add --source NAME or --address ADDR"},
        UsageCase{{"unblock", "--address", "2:1"},
                  "unblock: '2:1' is not an FTN address like 2:1/1"},
        UsageCase{{"block", "--source", " \x1b "}, "block: an empty name blocks nothing"},
        UsageCase{{"list", "--author", "Bob"}, "option --author does not apply to list"},
        UsageCase{{"blocks", "--source", "X"}, "option --source does not apply to blocks"}));

TEST_F(AdminTest, HelpNamesEveryCommand) {
  Result r = Admin({"--help"});
  EXPECT_EQ(r.status, 0);
  // Each string only has to appear somewhere in the help text, so a fragment like "block [" is
  // enough.
  for (const char* command : {"list", "remove K", "clear", "log", "diag", "preview THEME",
                              "block [", "unblock [", "blocks", "QTADMIN.LOG", "QTDIAG.LOG",
                              "Run as root, every command but init first becomes the owner"}) {
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  }
}

// A log written by the door's own routine.
class LogCommandTest : public AdminTest {
 protected:
  // Writes three records through the door's own WriteLog, with a named user on wall 0, a user with
  // non-ASCII bytes on wall 3, and an empty user name on wall 0.
  void SetUp() override {
    AdminTest::SetUp();
    TestDoor door;
    Session& s = door.session;
    s.caller.UserName = "John Smith";
    door.clock.SetDate("12-24-1996");
    WriteLog(s, "Tester", "Hello `4red");
    // The name is split into two literals so the 'e' is not read as part of the \x82 hex escape.
    s.caller.UserName =
        "Ren\x82"
        "e";
    s.options.WallNumber = 3;
    door.clock.SetDate("01-02-1997");
    // 3725 seconds is 1 h 2 min 5 s, so 10:00:00 becomes the 11:02:05 seen in the output; the
    // third record keeps that time after SetDate.
    door.clock.Advance(3725);
    WriteLog(s, "Zo\x89", "Caf\x82 - and more");
    // A line a sysop added by hand does not disturb the records around it.
    std::string log = ReadFile("QUILLTAG.LOG") + "edited by hand\r\n";
    WriteFile("QUILLTAG.LOG", log);
    s.caller.UserName = "";
    s.options.WallNumber = 0;
    door.clock.SetDate("03-04-1997");
    WriteLog(s, "Anonymous", "Third");
  }
};

TEST_F(LogCommandTest, OnePostingALine) {
  Result r = Admin({"log"});
  ASSERT_EQ(r.status, 0) << r.err;
  // Each record becomes one tab-separated line with an ISO date, the wall number and the user, and
  // colour codes dropped ("Hello `4red" lists as "Hello red"); the hand-edited line yields no
  // output.
  EXPECT_EQ(r.out,
            "1996-12-24\t10:00:00\t0\tJohn Smith\tTester\tHello red\n"
            "1997-01-02\t11:02:05\t3\tRen\xc3\xa9"
            "e\tZo\xc3\xab\tCaf\xc3\xa9 - and more\n"
            "1997-03-04\t11:02:05\t0\t\tAnonymous\tThird\n");
}

TEST_F(LogCommandTest, SinceADateInEitherFormAndOneWall) {
  // Both date forms must give the same answer; the since date is inclusive, so the records of
  // 01-02-1997 and 03-04-1997 remain.
  for (const char* date : {"1997-01-02", "01-02-1997"}) {
    Result r = Admin({"log", "--since", date});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 2) << r.out;
    EXPECT_EQ(r.out.substr(0, 10), "1997-01-02");
  }
  // A date after the last record lists nothing.
  Result later = Admin({"log", "--since", "1997-03-05"});
  EXPECT_EQ(later.out, "");
  Result wall = Admin({"log", "--wall", "3"});
  EXPECT_EQ(wall.out.substr(0, 21), "1997-01-02\t11:02:05\t3");
  // Only the record written with WallNumber 3 matches.
  EXPECT_EQ(std::count(wall.out.begin(), wall.out.end(), '\n'), 1);
}

TEST_F(AdminTest, LogWithoutALogFails) {
  Result r = Admin({"log"});
  EXPECT_EQ(r.status, 1);
  // The error names the file and the system's reason.
  EXPECT_EQ(r.err, "quilltag-admin: open QUILLTAG.LOG: No such file or directory\n");
}

}  // namespace
}  // namespace quilltag::testing
