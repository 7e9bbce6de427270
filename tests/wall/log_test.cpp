#include <gtest/gtest.h>
#include <sys/resource.h>

#include "door/testing/test_session.h"
#include "platform/failure.h"
#include "store/echo/wall_redo.h"
#include "store/wall_file.h"
#include "store/wall_log.h"
#include "wall/door_wall.h"
#include "wall/posting.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

TEST(StripCodesTest, Table) {
  struct Case {
    std::string text, stripped;
  };
  const Case cases[] = {
      {"`4Hi`%!", "Hi! "},
      {"5*3", "53 "},
      {"abc`", "abc"},
      {"", " "},
      {"``5x", "x "},  // the second backquote also takes the character after it
      {"Hi *all*", "Hi all "},
      {"`", ""},
      {"a``", "a"},  // the last backquote takes the
                     // appended blank
      {"  lead", "  lead "},
      {"`4Bob", "Bob "},
      {"`x`` `", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(StripCodes(c.text), c.stripped) << "text: " << c.text;
}

class WriteLogTest : public InTempFolder {
 protected:
  TestDoor door;
  Session& s = door.session;
};

TEST_F(WriteLogTest, KnownPostingBytes) {
  door.clock.Advance(8 * 3600 + 5 * 60 + 9.4);  // 18:05:09.4
  s.caller.UserName = "JOHN SMITH";
  WriteLog(s, "`4Bob", "Hi *all*");
  EXPECT_EQ(ReadFile("QUILLTAG.LOG"),
            "12-24-1996 - 18:05:09 - Conversation 0 - JOHN SMITH\r\n"
            "Bob  - Hi all \r\n"
            " \r\n");
}

TEST_F(WriteLogTest, LineOneAndTwoFields) {
  struct Case {
    int wall;
    std::string user, sig, text, expected;
  };
  const std::string stamp = "12-24-1996 - 10:00:00 - Conversation";
  const Case cases[] = {
      {-1, "ANN", "A", "abc", stamp + "-1 - ANN\r\nA  - abc \r\n \r\n"},
      {12, "ANN", "A", "abc", stamp + " 12 - ANN\r\nA  - abc \r\n \r\n"},
      {0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", "A", "abc",
       stamp + " 0 - ABCDEFGHIJKLMNOPQRSTUVWXY\r\nA  - abc \r\n \r\n"},
      {0, "TRAILING   ", "A", "abc", stamp + " 0 - TRAILING\r\nA  - abc \r\n \r\n"},
      {0, "", "  lead", "  text", stamp + " 0 - \r\n  lead  -   text \r\n \r\n"},
      {0, "X", "ABCDEFGHIJKLMNOP", "abc`", stamp + " 0 - X\r\nABCDEFGHIJKLM  - abc\r\n \r\n"},
      {0, "X", "`4Sig      ", "abc", stamp + " 0 - X\r\nSig  - abc \r\n \r\n"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove("QUILLTAG.LOG");
    s.options.WallNumber = static_cast<int16_t>(c.wall);
    s.caller.UserName = c.user;
    WriteLog(s, c.sig, c.text);
    EXPECT_EQ(ReadFile("QUILLTAG.LOG"), c.expected);
  }
}

TEST_F(WriteLogTest, AppendsToExistingLog) {
  WriteFile("QUILLTAG.LOG", "earlier\r\n");
  s.caller.UserName = "A";
  WriteLog(s, "S", "one");
  door.clock.Advance(1);
  WriteLog(s, "S", "two");
  EXPECT_EQ(ReadFile("QUILLTAG.LOG"),
            "earlier\r\n"
            "12-24-1996 - 10:00:00 - Conversation 0 - A\r\nS  - one \r\n \r\n"
            "12-24-1996 - 10:00:01 - Conversation 0 - A\r\nS  - two \r\n \r\n");
}

TEST_F(WriteLogTest, UnwritableLogIsAFailure) {
  std::filesystem::create_directory("QUILLTAG.LOG");
  EXPECT_THROW(WriteLog(s, "S", "text"), DoorFailure);
}

// A step cut short after the wall was replaced and before its lines reached the log (the log
// refusing them stands for a kill there): the posting stands on the wall, and the next time the
// wall is opened its lines go into the log, once.
TEST_F(WriteLogTest, APostingStandingOnTheWallReachesTheLogAfterAnInterruption) {
  s.caller.UserName = "Caller";
  std::filesystem::create_directory("QUILLTAG.LOG");
  DoorWall wall(s);
  EXPECT_THROW(wall.store.Post({"Sig", "stands on the wall", "Caller", 0}), DoorFailure);
  EXPECT_EQ(DecodeWall(ReadFile("Wall.0")).text[9], "stands on the wall");
  ASSERT_TRUE(Exists("QTLOG.0"));
  std::filesystem::remove("QUILLTAG.LOG");
  wall.store.Load();
  const std::string lines =
      "12-24-1996 - 10:00:00 - Conversation 0 - Caller\r\nSig  - stands on the wall \r\n \r\n";
  EXPECT_EQ(ReadFile("QUILLTAG.LOG"), lines);
  EXPECT_FALSE(Exists("QTLOG.0"));
  wall.store.Load();  // finished once: nothing more to do
  EXPECT_EQ(ReadFile("QUILLTAG.LOG"), lines);
}

// A note left by a step whose wall never replaced the old one (a kill before the rename) is
// dropped: its posting does not stand, so it is not logged.
TEST_F(WriteLogTest, ANoteWhoseWallWasNeverReplacedIsDropped) {
  DoorWall wall(s);
  WallEntries before = wall.store.Load();
  WallEntries after = before;
  ShiftIn(after, "Sig", "never stood");
  WriteLogNote("QTLOG.0", WallDigest(before), WallDigest(after), "lines of a lost posting\r\n");
  wall.store.Load();
  EXPECT_FALSE(Exists("QTLOG.0"));
  EXPECT_FALSE(Exists("QUILLTAG.LOG"));
}

// A file-size limit (as a full disk would) cuts the append short: the door sees a failure, and
// the part that was written is taken back, so the log keeps whole postings only.
TEST_F(WriteLogTest, CutAppendIsTakenBack) {
  const std::string earlier = "12-24-1996 - 10:00:00 - Conversation 0 - A\r\nS  - one \r\n \r\n";
  for (size_t room : {size_t{0}, size_t{1}, size_t{20}, size_t{60}}) {
    WriteFile("QUILLTAG.LOG", earlier);
    int status = RunInChild([&] {
      rlimit limit{earlier.size() + room, earlier.size() + room};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      TestDoor child;
      child.session.caller.UserName = "B";
      try {
        WriteLog(child.session, "S", "a posting that does not fit");
      } catch (const DoorFailure&) {
        return 42;
      }
      return 0;
    });
    EXPECT_EQ(status, 42) << "room " << room << "; 1000 + n: killed by signal n";
    EXPECT_EQ(ReadFile("QUILLTAG.LOG"), earlier) << "room " << room;
  }
}

}  // namespace
}  // namespace quilltag::testing
