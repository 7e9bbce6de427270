// The flood limit (/F n): once every n minutes per caller and wall, across nodes.
#include "wall/flood_limit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "door/testing/test_session.h"
#include "store/flood_record.h"
#include "store/wall_record.h"
#include "term/status_line.h"
#include "wall/posting.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

constexpr double kTenOClock = 36000.0;

// A caller at a node, the given minutes after ten o'clock, with these options.
struct Node {
  Node(const std::string& user, int wall, int floodMinutes, bool noLog, double minutesLater)
      : door(kTenOClock + minutesLater * 60) {
    door.Connect();
    Session& s = door.session;
    s.caller.UserName = user;
    s.options.WallNumber = static_cast<int16_t>(wall);
    s.options.WallFileName = "Wall." + std::to_string(wall);
    s.options.FloodMinutes = static_cast<int16_t>(floodMinutes);
    s.options.NoLog = noLog ? 1 : 0;
  }
  // Presses A: the line and the signature arrive as the door asks for them.
  bool Post(const std::string& text) {
    door.link.ArriveAt(door.clock.Now() + 1, text + "\r");
    door.link.ArriveAt(door.clock.Now() + 2, "Sig\r");
    return PostLine(door.session);
  }
  TestDoor door;
};

struct FloodCase {
  const char* name;
  const char* firstUser;
  int firstWall;
  const char* secondUser;
  int secondWall;
  double minutesLater;
  bool noLog;
  bool secondPosts;
};

class FloodLimitTest : public InTempFolder, public ::testing::WithParamInterface<FloodCase> {};

TEST_P(FloodLimitTest, SecondPostingByTheRule) {
  const FloodCase& c = GetParam();
  Node first(c.firstUser, c.firstWall, 5, c.noLog, 0);
  ASSERT_TRUE(first.Post("first line"));
  std::string wallBefore = ReadFile("Wall." + std::to_string(c.secondWall));
  std::string logBefore = ReadFile("QUILLTAG.LOG");

  // Counted from the moment the first posting was written.
  Node second(c.secondUser, c.secondWall, 5, c.noLog,
              c.minutesLater + first.door.clock.Now() / 60.0);
  EXPECT_EQ(second.Post("second line"), c.secondPosts);
  const std::string& sent = second.door.link.Sent();
  if (c.secondPosts) {
    EXPECT_EQ(DecodeWall(ReadFile("Wall." + std::to_string(c.secondWall))).text[9], "second line");
    EXPECT_EQ(sent.find("Not yet!"), std::string::npos);
  } else {
    EXPECT_NE(sent.find("Not yet!"), std::string::npos);
    EXPECT_EQ(sent.find("You say"), std::string::npos) << "nothing may be asked";
    EXPECT_EQ(ReadFile("Wall." + std::to_string(c.secondWall)), wallBefore);
    EXPECT_EQ(ReadFile("QUILLTAG.LOG"), logBefore);
  }
  if (c.noLog) {
    EXPECT_FALSE(Exists("QUILLTAG.LOG"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FloodLimitTest,
    ::testing::Values(FloodCase{"TooSoon", "ADA", 0, "ADA", 0, 4.9, false, false},
                      FloodCase{"ExactlyTheLimitLater", "ADA", 0, "ADA", 0, 5, false, true},
                      FloodCase{"LaterThanTheLimit", "ADA", 0, "ADA", 0, 30, false, true},
                      FloodCase{"OtherWall", "ADA", 1, "ADA", 0, 1, false, true},
                      FloodCase{"OtherName", "ADA", 0, "BOB", 0, 1, false, true},
                      // Nodes and BBS packages spell one caller's name differently.
                      FloodCase{"NameInAnotherCase", "Ada Lovelace", 0, "ADA LOVELACE", 0, 1, false,
                                false},
                      FloodCase{"NameWithBlanksAround", "ADA", 0, "  ada ", 0, 1, false, false},
                      FloodCase{"TooSoonWithoutALog", "ADA", 0, "ADA", 0, 1, true, false},
                      FloodCase{"InTimeWithoutALog", "ADA", 0, "ADA", 0, 6, true, true},
                      // A clock set back must not lock the caller out.
                      FloodCase{"PostingFromTheFuture", "ADA", 0, "ADA", 0, -10, false, true}),
    [](const ::testing::TestParamInfo<FloodCase>& info) { return info.param.name; });

class FloodLimitFileTest : public InTempFolder {};

TEST_F(FloodLimitFileTest, FirstPostingIsAllowedAndRecorded) {
  Node caller("ADA", 0, 5, false, 0);
  EXPECT_FALSE(Exists("QTFLOOD.0"));
  ASSERT_TRUE(caller.Post("hello"));
  double now = caller.door.clock.EpochSeconds();
  EXPECT_EQ(ReadFile("QTFLOOD.0"), std::to_string(static_cast<int64_t>(now)) + " ADA\n");
  EXPECT_FALSE(Exists("QTFLOOD.0.tmp"));
}

TEST_F(FloodLimitFileTest, WithoutTheOptionNoRecordIsKept) {
  Node caller("ADA", 0, 0, false, 0);
  ASSERT_TRUE(caller.Post("hello"));
  ASSERT_TRUE(caller.Post("hello again"));
  EXPECT_FALSE(Exists("QTFLOOD.0"));
}

TEST_F(FloodLimitFileTest, RefusalSaysWhenThePostingIsAllowed) {
  WriteFile("QTFLOOD.0", std::to_string(static_cast<int64_t>(851385600 + kTenOClock)) + " ADA\n");
  Node again("ADA", 0, 15, false, 1.5);  // 10:01:30
  EXPECT_FALSE(again.Post("again"));
  EXPECT_NE(again.door.link.Sent().find("You may post again in \x1b"), std::string::npos);
  int row = again.door.session.Layout.MessageRow;
  EXPECT_NE(again.door.RowText(row).find("Not yet! You may post again in 14 minutes, at 10:15."),
            std::string::npos)
      << again.door.RowText(row);
}

TEST_F(FloodLimitFileTest, LeftoversOfACrashAndForeignLinesAreSurvived) {
  // A killed node left its temporary file; somebody wrote lines the door never writes.
  WriteFile("QTFLOOD.0.tmp", "half a rec");
  WriteFile("QTFLOOD.0", "garbage\n12x ADA\n\n-5 \n" +
                             std::to_string(static_cast<int64_t>(851385600 + 36000 - 60)) +
                             " ADA\n");
  Node caller("ADA", 0, 5, false, 0);
  EXPECT_FALSE(caller.Post("too soon"));
  Node later("ADA", 0, 5, false, 5);
  EXPECT_TRUE(later.Post("in time"));
  EXPECT_FALSE(Exists("QTFLOOD.0.tmp"));
  EXPECT_EQ(ReadFile("QTFLOOD.0"),
            std::to_string(static_cast<int64_t>(later.door.clock.EpochSeconds())) + " ADA\n");
}

// The second node's caller passed the check on pressing A, then the first node saved its line
// while the second caller typed.
Node* nodePostingDuringTheTick = nullptr;

void PostOnTheOtherNodeAtTheFirstTick(Session& s) {
  TimeTick(s);
  if (Node* other = std::exchange(nodePostingDuringTheTick, nullptr)) {
    ASSERT_TRUE(other->Post("first node's line"));
  }
}

TEST_F(FloodLimitFileTest, PostingOnAnotherNodeWhileTypingIsCaughtUnderTheLock) {
  Node first("ADA", 0, 5, false, 0);
  Node second("ADA", 0, 5, false, 0);
  second.door.StartCountdown(60, 0);
  second.door.session.timer.handler = PostOnTheOtherNodeAtTheFirstTick;
  nodePostingDuringTheTick = &first;
  second.door.link.ArriveAt(3, "second node's line\r");
  second.door.link.ArriveAt(4, "Sig\r");
  EXPECT_FALSE(PostLine(second.door.session));
  EXPECT_EQ(nodePostingDuringTheTick, nullptr) << "the first node never posted";

  WallEntries wall = DecodeWall(ReadFile("Wall.0"));
  EXPECT_EQ(wall.text[9], "first node's line");
  for (const std::string& text : wall.text) EXPECT_NE(text, "second node's line");
  std::string log = ReadFile("QUILLTAG.LOG");
  EXPECT_EQ(log.find("second node's line"), std::string::npos) << log;
  int row = second.door.session.Layout.MessageRow;
  EXPECT_NE(second.door.RowText(row).find("Not yet! You may post again in 5 minutes, at"),
            std::string::npos)
      << second.door.RowText(row);
}

TEST_F(FloodLimitFileTest, ARecordThatIsALinkStaysALink) {
  std::filesystem::create_directory("shared");
  WriteFile("shared/QTFLOOD.0", "");
  std::filesystem::create_symlink("shared/QTFLOOD.0", "QTFLOOD.0");
  Node caller("ADA", 0, 5, false, 0);
  ASSERT_TRUE(caller.Post("hello"));
  EXPECT_TRUE(std::filesystem::is_symlink("QTFLOOD.0"));
  EXPECT_EQ(ReadFile("shared/QTFLOOD.0"),
            std::to_string(static_cast<int64_t>(caller.door.clock.EpochSeconds())) + " ADA\n");
  EXPECT_FALSE(Exists("QTFLOOD.0.tmp"));
  EXPECT_FALSE(Exists("shared/QTFLOOD.0.tmp"));
}

TEST(FloodRecord, StaysBoundedAndForgetsPostingsOlderThanTheLimit) {
  const int64_t now = 2000000000;
  std::string record;
  for (int i = 0; i < 1500; ++i) {
    record += std::to_string(now - 1500 + i) + " CALLER " + std::to_string(i) + "\n";
  }
  record += std::to_string(now - 3600) + " OLD TIMER\n";
  std::string updated = RecordWithPosting(record, "NEW", now, 60);
  size_t lines = static_cast<size_t>(std::count(updated.begin(), updated.end(), '\n'));
  EXPECT_EQ(lines, kFloodRecordCap);
  EXPECT_EQ(updated.find("OLD TIMER"), std::string::npos);
  EXPECT_EQ(updated.find(" CALLER 0\n"), std::string::npos);  // the oldest went first
  EXPECT_NE(updated.find(" CALLER 1499\n"), std::string::npos);
  EXPECT_EQ(updated.substr(updated.size() - 15), std::to_string(now) + " NEW\n");
  EXPECT_GT(SecondsUntilNextPost(updated, "CALLER 1499", now, 60), 0);
  EXPECT_EQ(SecondsUntilNextPost(updated, "OLD TIMER", now, 60), 0);
}

TEST(FloodRecord, ANameCannotForgeAnotherCallersEntry) {
  const int64_t now = 2000000000;
  std::string record = RecordWithPosting("", "EVIL\n" + std::to_string(now) + " VICTIM", now, 60);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\n'), 1);
  EXPECT_EQ(SecondsUntilNextPost(record, "VICTIM", now + 1, 60), 0);
  // The caller's own entry still counts, under the cleaned name.
  EXPECT_EQ(SecondsUntilNextPost(record, "EVIL\n" + std::to_string(now) + " VICTIM", now + 1, 60),
            3599);
}

}  // namespace
}  // namespace quilltag::testing
