// A caller of this board the sysop blocked reads the wall but may not post: A says so on the
// message line, nothing is asked and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/testing/test_session.h"
#include "session/diagnostic_log.h"
#include "store/echo/moderation.h"
#include "store/echo/moderation_file.h"
#include "store/wall_record.h"
#include "wall/door_wall.h"
#include "wall/posting.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

TEST(CallerBlock, NamesAreComparedAsTheFloodLimitComparesThem) {
  Moderation moderation;
  ASSERT_TRUE(moderation.AddCaller("  Troll McTroll "));
  struct Case {
    const char* name;
    bool blocked;
  } cases[] = {
      {"Troll McTroll", true},
      {"troll mctroll", true},
      {"  TROLL MCTROLL  ", true},
      {"Troll  McTroll", false},
      {"Troll McTrol", false},
      {"Troll McTroll2", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(moderation.IsCallerBlocked(c.name), c.blocked);
  }
  EXPECT_FALSE(moderation.AddCaller("TROLL MCTROLL"));  // already there
  EXPECT_FALSE(moderation.AddCaller("   "));            // an empty name blocks nothing
  // Kept in QTBLOCK.CFG as it was named, and read back.
  Moderation read = DecodeModeration(EncodeModeration(moderation));
  ASSERT_EQ(read.BlockedCallers(), std::vector<std::string>{"Troll McTroll"});
  EXPECT_TRUE(read.RemoveCaller("troll mctroll"));
  EXPECT_FALSE(read.IsCallerBlocked("Troll McTroll"));
  EXPECT_FALSE(read.RemoveCaller("troll mctroll"));
  // A control byte in the file is no line break of another rule.
  Moderation hostile = DecodeModeration("caller\tBad\x1b[2JName\ncaller\t\t\n");
  ASSERT_EQ(hostile.BlockedCallers().size(), 1u);
  EXPECT_EQ(hostile.BlockedCallers()[0], "Bad [2JName");
}

class BlockedCallerTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    std::string wall;
    for (int k = 1; k <= 10; ++k) wall += Record("S" + std::to_string(k), "T" + std::to_string(k));
    WriteFile("Wall.0", wall);
    door.Connect();
    s.caller.UserName = " john smith ";
    LoadWall(s);
  }
  TestDoor door;
  Session& s = door.session;
};

TEST_F(BlockedCallerTest, ABlockedCallerIsToldAndNothingIsAskedOrWritten) {
  WriteFile(kModerationName, "caller\tJohn Smith\n");
  const std::string wall = ReadFile("Wall.0");
  door.link.ArriveAt(1, "A line\r");
  door.link.ArriveAt(2, "Sig\r");
  EXPECT_FALSE(PostLine(s));
  const std::string& sent = door.link.Sent();
  EXPECT_NE(sent.find("Sorry! \x1b[0;37;40mYou may read the wall, but not post on it."),
            std::string::npos)
      << sent;
  EXPECT_EQ(sent.find("You say"), std::string::npos) << "nothing may be asked";
  EXPECT_EQ(ReadFile("Wall.0"), wall);
  EXPECT_FALSE(Exists("QUILLTAG.LOG"));
  EXPECT_FALSE(Exists("QTHIST.0"));
  // On the message line, in its 64 columns.
  EXPECT_NE(door.RowText(s.Layout.MessageRow).find("You may read the wall, but not post on it."),
            std::string::npos);
  EXPECT_LE(std::string("Sorry! You may read the wall, but not post on it.").size(), 63u);
}

// The sysop's tool, blocking the caller at a chosen virtual time: while the door waits for keys.
class BlockAt : public VirtualSource {
 public:
  BlockAt(VirtualClock& clock, double at) : clock_(clock), at_(at) { clock.Watch(this); }
  double NextEventTime() const override { return done_ ? 1e300 : at_; }
  bool Ready() const override {
    if (!done_ && clock_.Now() >= at_) {
      std::ofstream(kModerationName) << "caller\tJOHN SMITH\n";
      done_ = true;
    }
    return false;
  }

 private:
  VirtualClock& clock_;
  double at_;
  mutable bool done_ = false;
};

TEST_F(BlockedCallerTest, ABlockSetWhileTheCallerTypesStopsThePostingUnderTheLock) {
  const std::string wall = ReadFile("Wall.0");
  BlockAt sysop(door.clock, 1.5);
  door.link.ArriveAt(1, "A line\r");
  door.link.ArriveAt(2, "Sig\r");
  EXPECT_FALSE(PostLine(s));
  const std::string& sent = door.link.Sent();
  EXPECT_NE(sent.find("You say"), std::string::npos);  // asked before the block
  EXPECT_NE(sent.find("You may read the wall, but not post on it."), std::string::npos) << sent;
  EXPECT_EQ(ReadFile("Wall.0"), wall);
  EXPECT_FALSE(Exists("QUILLTAG.LOG"));
}

// QTBLOCK.CFG as a person writes it: blanks or a tab, any case, a byte-order mark, CR LF. A line
// that is no rule stops the network's lines but not this board's callers: the caller lines that
// can be read decide, and the sysop is told.
TEST_F(BlockedCallerTest, CallerLinesAreReadAsAPersonWritesThem) {
  struct Case {
    const char* file;
    bool mayPost;
  } cases[] = {
      {"\xEF\xBB\xBF# by hand\r\nCALLER  John Smith \r\n", false},
      {"Caller\tJOHN SMITH\n", false},
      {"caller John\n", true},
      {"block author Alone\ncaller John Smith\n", false},
      {"block author Alone\ncaller Someone Else\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    WriteFile(kModerationName, c.file);
    DoorWall wall(s);
    EXPECT_EQ(wall.store.CallerMayPost(s.caller.UserName), c.mayPost);
  }
  EXPECT_NE(ReadFile(kDiagnosticLogName).find("an author alone blocks nothing"), std::string::npos);
}

// Without the sysop's blocks no caller may post (a blocked one must never), and the sysop is told.
TEST_F(BlockedCallerTest, BlocksThatCannotBeReadLetNoOnePost) {
  std::filesystem::create_directory(kModerationName);
  door.link.ArriveAt(1, "A line\r");
  EXPECT_FALSE(PostLine(s));
  EXPECT_NE(door.link.Sent().find("not post on it"), std::string::npos);
  std::string diagnostics = ReadFile(kDiagnosticLogName);
  EXPECT_NE(diagnostics.find("QTBLOCK.CFG"), std::string::npos) << diagnostics;
  EXPECT_NE(diagnostics.find("no caller may post until it can be read"), std::string::npos);
}

}  // namespace
}  // namespace quilltag::testing
