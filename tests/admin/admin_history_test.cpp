// quilltag-admin history, removed, restore and block --caller: the sysop's side of the wall's
// history and of a caller who may read but not post.
#include <gtest/gtest.h>

#include <string>

#include "admin_test_support.h"
#include "store/echo/moderation_file.h"
#include "store/history_file.h"
#include "store/wall_record.h"

namespace quilltag::testing {
namespace {

// A wall of lines 3-12 whose history holds lines 1-12 (line n posted on 24 Dec 1996, n hours
// after midnight UTC), line 12 by a caller named Troll and line 11 from another board.
class AdminHistoryTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    History history;
    std::string wall;
    for (int n = 1; n <= 12; ++n) {
      HistoryLine line;
      line.number = static_cast<uint64_t>(n);
      line.posted = 851385600 + n * 3600;
      line.sig = "Sig" + std::to_string(n);
      line.text = "`4Line " + std::to_string(n);
      line.poster = n == 12 ? "Troll" : "Ann";
      if (n == 11) {
        line.board = HistoryBoard{"Rita's Place", "21:1/100"};
        line.msgid = "21:1/100 0000000b";
      }
      history.lines.push_back(line);
      if (n > 2) wall += Record(line.sig, line.text);
    }
    history.next = 13;
    WriteFile("QTHIST.0", EncodeHistory(history, 0));
    WriteFile("Wall.0", wall);
  }
};

TEST_F(AdminHistoryTest, HistoryListsTheLinesCallersMaySeeOldestFirstInUtc) {
  Result r = Admin({"history"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("1996-12-24 01:00:00 UTC\tlocal\tSig1\t`4Line 1\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("1996-12-24 11:00:00 UTC\tRita's Place, 21:1/100\tSig11\t`4Line 11\n"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 12);
  // From a day on, and the lines of a blocked caller left out.
  WriteFile(kModerationName, "caller\tTROLL\n");
  r = Admin({"history", "--since", "1996-12-25"});
  EXPECT_EQ(r.out, "");
  r = Admin({"history", "--since", "12-24-1996"});
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 11);
  EXPECT_EQ(r.out.find("Line 12"), std::string::npos);
  // Another wall has its own history.
  WriteFile("Wall.3", "");
  r = Admin({"history", "--wall", "3"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Admin({"history", "--since", "yesterday"}).status, 2);
}

TEST_F(AdminHistoryTest, RemoveThenRestoreIsAnUndo) {
  const std::string wall = ReadFile("Wall.0");
  Result r = Admin({"remove", "5"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The line that scrolled off last comes back at the top, as if line 7 had never been there.
  EXPECT_EQ(r.out,
            "Wall.0: removed entry 5 \"Sig7\" \"`4Line 7\"; \"Sig2\" \"`4Line 2\", the line that "
            "scrolled off last, is back at the top\n");
  EXPECT_EQ(DecodeWall(ReadFile("Wall.0")).text[0], "`4Line 2");
  r = Admin({"removed"});
  EXPECT_EQ(r.out, "1\t1996-12-24 07:00:00 UTC\tlocal\tSig7\t`4Line 7\n");
  EXPECT_EQ(Admin({"history"}).out.find("Line 7"), std::string::npos);

  r = Admin({"restore", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "Wall.0: restored \"Sig7\" \"`4Line 7\" of 1996-12-24 07:00:00 UTC: back on the "
            "wall\n");
  EXPECT_EQ(ReadFile("Wall.0"), wall);
  EXPECT_EQ(Admin({"removed"}).out, "no removed lines in the history of Wall.0\n");
  std::string log = ReadFile("QTADMIN.LOG");
  EXPECT_NE(log.find(": Wall.0: restored \"Sig7\" \"`4Line 7\" of 1996-12-24 07:00:00 UTC: back on "
                     "the wall\n"),
            std::string::npos)
      << log;
  // A network line restored is taken again from then on.
  ASSERT_EQ(Admin({"remove", "9"}).status, 0);
  r = Admin({"restore", "1"});
  EXPECT_NE(r.out.find("a network line (MSGID 21:1/100 0000000b) taken again from now on"),
            std::string::npos)
      << r.out;
}

TEST_F(AdminHistoryTest, RestoreRefusesWhatIsNotThere) {
  struct Case {
    std::vector<std::string> args;
    int status;
    const char* said;
  } cases[] = {
      {{"restore", "1"}, 1, "there is no removed line 1 (0 removed lines)"},
      {{"restore", "0"}, 2, "restore: K must be a number from the list removed shows"},
      {{"restore", "x"}, 2, "restore: K must be"},
      {{"restore"}, 2, "restore: K is missing"},
      {{"restore", "1", "--wall", "4"}, 1, "no wall file Wall.4"},
      {{"removed", "--since", "1996-12-24"}, 2, "option --since does not apply to removed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    Result r = Admin(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
  }
}

TEST_F(AdminHistoryTest, ACallerIsBlockedUnblockedAndListed) {
  Result r = Admin({"block", "--caller", "  Troll  "});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "QTBLOCK.CFG: blocked caller \"Troll\" from posting\n");
  EXPECT_EQ(Admin({"block", "--caller", "TROLL"}).out,
            "QTBLOCK.CFG: caller \"TROLL\" was blocked already\n");
  EXPECT_EQ(Admin({"blocks"}).out,
            "blocked  caller \"Troll\" from posting\nremoved network lines remembered: 0\n");
  EXPECT_TRUE(ReadModeration(StoreFolder{}).IsCallerBlocked("troll"));
  EXPECT_NE(ReadFile("QTADMIN.LOG").find("QTBLOCK.CFG: blocked caller \"Troll\" from posting"),
            std::string::npos);
  r = Admin({"unblock", "--caller", "troll"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "QTBLOCK.CFG: unblocked caller \"troll\"\n");
  EXPECT_EQ(Admin({"unblock", "--caller", "troll"}).status, 1);
  EXPECT_EQ(Admin({"blocks"}).out, "no blocks\nremoved network lines remembered: 0\n");

  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"block", "--caller", "  "},
                                             {"block", "--caller", "A", "--source", "B"},
                                             {"unblock", "--caller", "A", "--author", "B"},
                                             {"blocks", "--caller", "A"}}) {
    SCOPED_TRACE(args[1] + " " + args[2]);
    EXPECT_EQ(Admin(args).status, 2);
  }
}

}  // namespace
}  // namespace quilltag::testing
