// A caller of this board the sysop blocked reads the wall but may not post: A says so on the
// message line, nothing is asked and nothing is written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

// A blocked name and the caller's name as the drop file gives it: case folded in code page 437,
// every control byte (DEL too) a blank, a byte above 127 kept as it is, and the blocked name cut
// as the description's name field cut the caller's (30 characters in the samples, the first name
// alone to 20 for DORINFO).
TEST(CallerBlock, ABlockedNameIsComparedAsTheDropFileGivesIt) {
  const CallerNameCut thirty{30, false};
  const CallerNameCut dorinfo{20, true};
  struct Case {
    const char* label;
    std::string blocked;
    std::string caller;
    CallerNameCut cut;
    bool matches;
  };
  const std::vector<Case> cases = {
      {"CP437 capital against small letter", "REN\x90", "Ren\x82", {}, true},
      {"every CP437 pair",
       "\x80\x9a\x90\x8e\x8f\x92\x99\xa5\xe4\xe8",
       "\x87\x81\x82\x84\x86\x91\x94\xa4\xe5\xed",
       {},
       true},
      {"accents that differ", "Ren\x82", "Ren\x8a", {}, false},
      {"no CP437 capital for a", "\x85", "A", {}, false},
      {"DEL as a blank", "Troll\x7fMcTroll", "Troll McTroll", {}, true},
      {"DEL in the caller's name", "Troll McTroll", "Troll\x7fMcTroll", {}, true},
      {"a name starting with byte 0x80",
       "\x80"
       "at",
       "\x80"
       "at",
       {},
       true},
      {"byte 0x80 is no blank",
       "\x80"
       "at",
       "at",
       {},
       false},
      {"longer than the field, cut as the drop file cut it",
       "Bartholomew Featherstonehaugh-Smythe III", "Bartholomew Featherstonehaugh-", thirty, true},
      {"the cut case folded", "BARTHOLOMEW FEATHERSTONEHAUGH-SMYTHE",
       "bartholomew featherstonehaugh-", thirty, true},
      {"a shorter name is no cut of it", "Bartholomew Featherstonehaugh-Smythe", "Bartholomew",
       thirty, false},
      {"a cut ending in a blank", "Abcdefghijklmnopqrstuvwxyz123 Z",
       "Abcdefghijklmnopqrstuvwxyz123", thirty, true},
      {"without a cut a long name must match whole",
       "Bartholomew Featherstonehaugh-Smythe",
       "Bartholomew Featherstonehaugh-",
       {},
       false},
      {"DORINFO: the first name cut, the last name whole",
       "Maximiliansebastianus Featherstonehaugh", "Maximiliansebastianu Featherstonehaugh", dorinfo,
       true},
      {"DORINFO: a short name as it is", "John Smith", "JOHN SMITH", dorinfo, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Moderation moderation;
    ASSERT_TRUE(moderation.AddCaller(c.blocked));
    EXPECT_EQ(moderation.IsCallerBlocked(c.caller, c.cut), c.matches);
  }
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

// The sysop blocks the name whole; the drop file's name field cut the caller's name to its width:
// the door compares after the same cut.
TEST_F(BlockedCallerTest, ALongNameIsBlockedAsTheDescriptionCutIt) {
  WriteFile(kModerationName, "caller\tBartholomew Featherstonehaugh-Smythe\n");
  s.caller.UserName = "Bartholomew Featherstonehaugh-";
  s.caller.NameCut = CallerNameCut{30, false};
  DoorWall wall(s);
  EXPECT_FALSE(wall.store.CallerMayPost(s.caller.UserName));
  s.caller.NameCut = CallerNameCut{};
  DoorWall uncut(s);
  EXPECT_TRUE(uncut.store.CallerMayPost(s.caller.UserName));
}

// Without the sysop's blocks no caller may post (a blocked one must never), and the sysop is
// told.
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
