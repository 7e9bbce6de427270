// quilltag-admin's echo commands on a door folder whose wall is shared over echomail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "admin_test_support.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_record.h"
#include "store/echo/message_area.h"
#include "store/echo/moderation_file.h"
#include "store/wall_store.h"
#include "tests/wall/echo/echo_test_support.h"

namespace quilltag::testing {
namespace {

class AdminEchoTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    std::filesystem::create_directory("area");
    WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nORIGIN Quill\nWALL 4\n");
  }
  void Arrive(uint32_t number, const std::string& serial, const std::string& from = "Bob",
              const std::string& board = "2:1/2") {
    NetworkMessage m;
    m.serial = serial;
    m.from = from;
    m.msgidBoard = m.originBoard = board;
    m.text = "Network line " + serial;
    WriteFile(MessagePath("area", number), m.Bytes());
  }
  // The texts standing on the shared wall, oldest first.
  std::vector<std::string> WallTexts() {
    std::string wall = ReadFile("Wall.4");
    std::vector<std::string> texts;
    for (size_t k = 0; k < 10; ++k) {
      std::string text = wall.substr(k * 80 + 13, 67);
      size_t end = text.find_last_not_of(std::string(" \0", 2));
      if (end != std::string::npos) texts.push_back(text.substr(0, end + 1));
    }
    return texts;
  }
};

TEST_F(AdminEchoTest, TakeBringsNewMessagesOntoTheSharedWallAndEchoShowsWhatIsLeft) {
  Arrive(2, "00000001");
  Arrive(3, "00000002");
  Result r = Admin({"echo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("address   2:1/1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wall      Wall.4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 in the area, 2 not yet read"), std::string::npos) << r.out;

  r = Admin({"echo-take"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wall.4: new postings taken in\n");
  EXPECT_EQ(ReadFile("Wall.4").substr(9 * 80 + 13, 21), "Network line 00000002");
  EXPECT_NE(Admin({"echo"}).out.find("2 in the area, 0 not yet read"), std::string::npos);
  EXPECT_EQ(Admin({"echo-take"}).out, "Wall.4: no new postings\n");
}

// As root, the files echo-take makes or replaces stay the door user's: the folder's for new ones,
// the old file's owner, group and mode for replaced ones.
TEST_F(AdminEchoTest, TakeAsRootLeavesTheFilesToTheDoorsUser) {
  ASSERT_EQ(::chown(".", kDoorUser, kDoorGroup), 0);
  Arrive(2, "00000001");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  Arrive(3, "00000002");
  ASSERT_EQ(::chown(kEchoRecordName, kDoorUser + 1, kDoorGroup + 1), 0);
  ASSERT_EQ(::chmod(kEchoRecordName, 0604), 0);
  ASSERT_EQ(Admin({"echo-take"}).status, 0);

  struct Expected {
    const char* file;
    uid_t user;
    gid_t group;
  };
  for (const Expected& e : {Expected{"Wall.4", kDoorUser, kDoorGroup},
                            Expected{kEchoRecordName, kDoorUser + 1, kDoorGroup + 1}}) {
    struct stat info {};
    ASSERT_EQ(::stat(e.file, &info), 0) << e.file;
    EXPECT_EQ(info.st_uid, e.user) << e.file;
    EXPECT_EQ(info.st_gid, e.group) << e.file;
  }
  struct stat record {};
  ASSERT_EQ(::stat(kEchoRecordName, &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0604u);
}

TEST_F(AdminEchoTest, EchoCountsTheLinesSkippedAndThePostingsWaitingForExport) {
  Arrive(2, "00000001");
  WriteFile(MessagePath("area", 3), "not a message");
  std::filesystem::last_write_time(  // not a message a tosser is still writing
      MessagePath("area", 3),
      std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10));
  NetworkMessage own;
  own.msgidBoard = own.originBoard = "2:1/1";
  WriteFile(MessagePath("area", 4), own.Bytes());
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  // A posting kept while the area could not be written.
  std::filesystem::rename("area", "area.away");
  EchoRecord record = DecodeEchoRecord(ReadFile(kEchoRecordName));
  record.pending.push_back({851418000, "", "Me", "Kept"});
  WriteFile(kEchoRecordName, EncodeEchoRecord(record));
  Result r = Admin({"echo"});
  ASSERT_EQ(r.status, 1) << r.out;  // the area itself is missing: the tool says so
  std::filesystem::rename("area.away", "area");
  r = Admin({"echo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("skipped   1 own, 0 blocked, 0 past the daily cap, 1 malformed"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("export    1 postings waiting"), std::string::npos) << r.out;
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  EXPECT_NE(Admin({"echo"}).out.find("export    0 postings waiting"), std::string::npos);
  EXPECT_TRUE(Exists(MessagePath("area", 5)));
}

// echo shows the last serial as MSGIDs carry it, and values from the files cleaned of controls.
TEST_F(AdminEchoTest, EchoShowsTheSerialInHexAndNoControlOfTheFiles) {
  WriteFile(kEchoConfigName,
            "AREA area\nADDRESS 2:1/1\nORIGIN Quill\x9b"
            "2J Board\nWALL 4\n");
  EchoRecord record;
  record.serialKnown = true;
  record.lastSerial = 0x6a5c3f19;
  WriteFile(kEchoRecordName, EncodeEchoRecord(record));
  Result r = Admin({"echo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("serial    6a5c3f19 last used\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("origin    Quillc2J Board\n"), std::string::npos) << r.out;
  for (unsigned char c : r.out) {
    EXPECT_TRUE(c == '\n' || (c >= 32 && c != 127 && !(c >= 0x80 && c <= 0x9f)))
        << static_cast<int>(c);
  }
}

// A folder where QTCAP.DAT belongs: echo-take takes the lines in and says once that the counts
// cannot be kept, in a line that names no caller.
TEST_F(AdminEchoTest, TakeWithAFolderForTheDailyCountsSaysSoAndGoesOn) {
  std::filesystem::create_directory(kDailyCountsName);
  Arrive(2, "00000001");
  Result r = Admin({"echo-take"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wall.4: new postings taken in\n");
  EXPECT_EQ(WallTexts(), std::vector<std::string>{"Network line 00000001"});
  std::string diag = ReadFile("QTDIAG.LOG");
  EXPECT_EQ(std::count(diag.begin(), diag.end(), '\n'), 1) << diag;
  EXPECT_NE(diag.find("10:00:00 node 0 Wall.4: echomail: QTCAP.DAT cannot be written (rename "
                      "QTCAP.DAT: Is a directory): the daily cap counts each take-in's lines on "
                      "their own until it can\n"),
            std::string::npos)
      << diag;
}

// block at the limit of 1,000 blocks refuses the next one, and says how to go on.
TEST_F(AdminEchoTest, BlockAtTheLimitRefusesTheNextOne) {
  std::string rules;
  for (size_t k = 0; k < Moderation::kBlockLimit; ++k) {
    rules += "block\taddress\t2:9/" + std::to_string(k + 1) + "\n";
  }
  WriteFile(kModerationName, rules);
  Result r = Admin({"block", "--address", "2:8/1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "QTBLOCK.CFG: already 1000 blocks; unblock one first\n");
  EXPECT_EQ(ReadModeration(StoreFolder{}).Blocks().size(), Moderation::kBlockLimit);
  EXPECT_EQ(Admin({"unblock", "--address", "2:9/1"}).status, 0);
  EXPECT_EQ(Admin({"block", "--address", "2:8/1"}).status, 0);
  EXPECT_EQ(ReadModeration(StoreFolder{}).Blocks().back().Describe(), "address 2:8/1");
}

// A hand-edited QTBLOCK.CFG the tool cannot read is not rewritten by a block: the lines the tool
// cannot read would be lost with what the sysop meant by them.
TEST_F(AdminEchoTest, BlockLeavesAFileWithUnreadableLinesAlone) {
  const std::string edited = "block author Spam Sam\nblock source Spam BBS\n";
  WriteFile(kModerationName, edited);
  Result r = Admin({"block", "--address", "2:8/1"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("QTBLOCK.CFG line 1: an author alone blocks nothing: add a source or an "
                       "address: mend QTBLOCK.CFG first"),
            std::string::npos)
      << r.err;
  EXPECT_EQ(ReadFile(kModerationName), edited);
  r = Admin({"blocks"});
  EXPECT_EQ(r.status, 1);
}

// This board's own posting on the shared wall carries a MSGID too, but it is no network line:
// remove and restore never say it is, and QTBLOCK.CFG does not remember it.
TEST_F(AdminEchoTest, RemoveAndRestoreOfALocalPostingDoNotCallItANetworkLine) {
  struct Quiet : StoreReport {
    void Say(const std::string&, std::string_view) override {}
  } report;
  WallStore store(StoreFolder{}, 4, clock, report);
  ASSERT_TRUE(store.Post({"Me", "My own line", "Ann", 0}).posted);
  std::string problem;
  ASSERT_FALSE(ReadEchoRecord(StoreFolder{}, problem).timed.back().msgid.empty());
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"remove", "10", "--wall", "4"}, {"restore", "1", "--wall", "4"}}) {
    SCOPED_TRACE(args[0]);
    Result r = Admin(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Me\" \"My own line\""), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("network"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("MSGID"), std::string::npos) << r.out;
    EXPECT_EQ(ReadModeration(StoreFolder{}).Removed().size(), 0u);
  }
  EXPECT_EQ(WallTexts(), std::vector<std::string>{"My own line"});
}

// A network message wrapped over three entries is removed whole, said so, and restored whole.
TEST_F(AdminEchoTest, RemovingOnePartOfAWrappedMessageRemovesTheMessage) {
  Arrive(2, "00000001");
  NetworkMessage m;
  m.ibol = true;
  m.serial = "00000002";
  m.date = "24 Dec 96  09:40:00";
  m.text = std::string(50, 'a') + " " + std::string(50, 'b') + " " + std::string(50, 'c');
  WriteFile(MessagePath("area", 3), m.Bytes());
  NetworkMessage later;
  later.serial = "00000003";
  later.date = "24 Dec 96  09:50:00";
  later.text = "After it";
  WriteFile(MessagePath("area", 4), later.Bytes());
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  const std::string wall = ReadFile("Wall.4");
  const std::vector<std::string> parts = {std::string(50, 'a'), std::string(50, 'b'),
                                          std::string(50, 'c')};
  ASSERT_EQ(WallTexts(), (std::vector<std::string>{"Network line 00000001", parts[0], parts[1],
                                                   parts[2], "After it"}));
  Result r = Admin({"remove", "8", "--wall", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wall.4: removed entry 8 \"Bob\" \"" + parts[1] +
                       "\" with entries 7 \"Bob\" \"" + parts[0] + "\" and 9 \"Bob\" \"" +
                       parts[2] +
                       "\", the rest of the same network message, a network line (MSGID 2:1/2 "
                       "00000002) never taken again\n");
  EXPECT_EQ(WallTexts(), (std::vector<std::string>{"Network line 00000001", "After it"}));
  EXPECT_TRUE(ReadModeration(StoreFolder{}).IsRemoved("2:1/2 00000002"));
  // The parts are listed one by one, and any of them brings the message back.
  r = Admin({"removed", "--wall", "4"});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 3) << r.out;
  r = Admin({"restore", "2", "--wall", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("with the rest of the same network message"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("a network line (MSGID 2:1/2 00000002) taken again"), std::string::npos)
      << r.out;
  EXPECT_EQ(ReadFile("Wall.4"), wall);
  EXPECT_FALSE(ReadModeration(StoreFolder{}).IsRemoved("2:1/2 00000002"));
  EXPECT_EQ(Admin({"removed", "--wall", "4"}).out, "no removed lines in the history of Wall.4\n");
}

TEST_F(AdminEchoTest, WithoutAConfigurationBothCommandsSaySo) {
  std::filesystem::remove(kEchoConfigName);
  for (const char* command : {"echo", "echo-take"}) {
    Result r = Admin({command});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("no QTECHO.CFG"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(Exists("Wall.4"));
}

// Blocks are set, listed and lifted by the tool, logged, and kept from the wall by the door.
TEST_F(AdminEchoTest, BlockedLinesStayOffTheWallUntilUnblocked) {
  Result r = Admin({"block", "--author", " Spam Sam ", "--source", "The other board"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "QTBLOCK.CFG: blocked author \"Spam Sam\" at source \"The other board\"\n");
  EXPECT_EQ(Admin({"block", "--address", "2:1/9"}).status, 0);
  r = Admin({"block", "--author", "spam sam", "--source", "THE OTHER BOARD"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("was blocked already"), std::string::npos) << r.out;
  EXPECT_EQ(Admin({"blocks"}).out,
            "blocked  author \"Spam Sam\" at source \"The other board\"\n"
            "blocked  address 2:1/9\n"
            "removed network lines remembered: 0\n");

  Arrive(2, "00000001", "Spam Sam");
  Arrive(3, "00000002", "Bob");
  Arrive(4, "00000003", "Bob", "2:1/9");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  EXPECT_EQ(WallTexts(), std::vector<std::string>{"Network line 00000002"});
  // A line the sysop writes by hand, with blanks and in capitals, blocks as well.
  WriteFile(kModerationName,
            ReadFile(kModerationName) + "BLOCK Author Bob  Source The other board\r\n");
  Arrive(5, "00000005", "Bob");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  EXPECT_EQ(WallTexts(), std::vector<std::string>{"Network line 00000002"});
  ASSERT_EQ(Admin({"unblock", "--author", "Bob", "--source", "The other board"}).status, 0);

  r = Admin({"unblock", "--address", "2:1/9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "QTBLOCK.CFG: unblocked address 2:1/9\n");
  r = Admin({"unblock", "--address", "2:1/9"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "QTBLOCK.CFG: address 2:1/9 is not blocked\n");
  Arrive(6, "00000004", "Bob", "2:1/9");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  EXPECT_EQ(WallTexts(),
            (std::vector<std::string>{"Network line 00000002", "Network line 00000004"}));

  std::string log = ReadFile("QTADMIN.LOG");
  for (const char* change :
       {"QTBLOCK.CFG: blocked author \"Spam Sam\" at source \"The other board\"",
        "QTBLOCK.CFG: blocked address 2:1/9", "QTBLOCK.CFG: unblocked address 2:1/9"}) {
    EXPECT_NE(log.find(change), std::string::npos) << change << "\n" << log;
  }
  // Only the changes are logged: four lines.
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 4) << log;
}

// A network line the sysop removed never comes back, not even when the door has forgotten every
// MSGID it took; removing a local posting remembers nothing.
TEST_F(AdminEchoTest, ARemovedNetworkLineIsNeverTakenAgain) {
  Arrive(2, "00000001");
  Arrive(3, "00000002");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  ASSERT_EQ(WallTexts(),
            (std::vector<std::string>{"Network line 00000001", "Network line 00000002"}));
  Result r = Admin({"remove", "9", "--wall", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Wall.4: removed entry 9 \"Bob\" \"Network line 00000001\", a network line (MSGID "
            "2:1/2 00000001) never taken again\n");
  EXPECT_NE(ReadFile("QTADMIN.LOG").find("(MSGID 2:1/2 00000001) never taken again"),
            std::string::npos);
  EXPECT_EQ(Admin({"blocks"}).out, "no blocks\nremoved network lines remembered: 1\n");

  // The door forgets what it took (and the wall is cleared): the area is read again from the
  // start, and the removed line stays away; so does the cleared one, which the history holds.
  std::filesystem::remove(kEchoRecordName);
  ASSERT_EQ(Admin({"clear", "--wall", "4"}).status, 0);
  Arrive(4, "00000003");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  EXPECT_EQ(WallTexts(), (std::vector<std::string>{"Network line 00000003"}));

  // An entry the record does not know (a local posting, or one from before the wall was shared).
  std::vector<std::pair<std::string, std::string>> entries(9, {"", ""});
  entries.push_back({"Local", "A local line"});
  WriteFile("Wall.4", Wall(entries));
  r = Admin({"remove", "10", "--wall", "4"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wall.4: removed entry 10 \"Local\" \"A local line\"\n");
  EXPECT_EQ(DecodeModeration(ReadFile(kModerationName)).Removed().size(), 1u);
}

// A broken echomail set-up does not keep the sysop from removing a line.
TEST_F(AdminEchoTest, RemoveWorksWithABrokenConfiguration) {
  Arrive(2, "00000001");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  WriteFile(kEchoConfigName, "AREA area\nADRESS 2:1/1\nWALL 4\n");
  Result r = Admin({"remove", "10", "--wall", "4"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(WallTexts().empty());
}

}  // namespace
}  // namespace quilltag::testing
