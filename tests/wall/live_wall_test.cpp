// The live wall (/L): a change on disk is drawn at the command prompt, and only there.
#include "wall/live_wall.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/startup.h"
#include "door/testing/test_session.h"
#include "platform/testing/scripted_wall_watch.h"
#include "store/echo/message_area.h"
#include "store/wall_file.h"
#include "store/wall_record.h"
#include "tests/wall/echo/echo_test_support.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kChatKey = 20;

// Another node's posting, made through the same locked file code the door uses.
void OtherNodePosts(const std::string& signature, const std::string& text) {
  TestDoor other;
  PostToWall(other.session, signature, text);
}

// A door folder with the shipped themes and a caller on port 1 who has ANSI.
class LiveWallTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
      fs::copy_file(entry.path(), entry.path().filename());
    }
    std::ofstream("DROP.TXT") << "Ada Lovelace\r\n1\r\n25\r\n1\r\n2400\r\n";
    std::ofstream("LINKTO.BBS") << "DROP.TXT\r\n01 01 20\r\n02 01 02\r\n03 01 03\r\n"
                                   "04 01 01 1\r\n05 01 05\r\nN81\r\n0\r\n0\r\n0\r\n2\r\n";
    door_.session.wallWatch = &watch_;
    door_.session.options.CommandTail = "/L";
  }

  bool Run() {
    return door_.EndsSession([&] { RunDoor(door_.session); });
  }

  // At the given time, notes what the screen and the caller's link show (the door's state in
  // between its steps); the wall file is left as it is.
  void SnapshotAt(double time) {
    watch_.ChangeAt(time, [this] {
      snapshot_ = door_.session.local.screen;
      sentAtSnapshot_ = door_.link.Sent().size();
    });
  }
  std::string SnapshotRow(int row) const {
    std::array<char, ScreenModel::kCols> buffer{};
    return std::string(snapshot_.RowBytes(row, buffer));
  }
  int TextRow(int k) const { return door_.session.Layout.TextTopRow + k; }
  std::string PromptPosition() const {
    return "\x1b[" + std::to_string(door_.session.Layout.KeyRow) + ";" +
           std::to_string(door_.session.Layout.KeyColumn) + "H";
  }
  static size_t Count(const std::string& haystack, const std::string& needle) {
    size_t count = 0;
    for (size_t at = haystack.find(needle); at != std::string::npos;
         at = haystack.find(needle, at + 1)) {
      ++count;
    }
    return count;
  }

  TestDoor door_;
  ScriptedWallWatch watch_{door_.clock};
  ScreenModel snapshot_;
  size_t sentAtSnapshot_ = 0;
};

TEST_F(LiveWallTest, AnotherNodesPostingIsDrawnAtThePromptWithoutTheBackdrop) {
  size_t sentBefore = 0;
  watch_.ChangeAt(5, [&] {
    sentBefore = door_.link.Sent().size();
    OtherNodePosts("Node2", "hello from the second node");
  });
  SnapshotAt(6);
  door_.link.ArriveAt(20, "x");
  EXPECT_TRUE(Run());

  EXPECT_EQ(watch_.Watched(), "Wall.0");
  ASSERT_EQ(watch_.TakenAt().size(), 2u);
  EXPECT_LT(watch_.TakenAt()[0] - 5, 1.0);
  // The newest entry is on the bottom row, where the caller sees it.
  EXPECT_NE(SnapshotRow(TextRow(9)).find("hello from the second node"), std::string::npos);
  std::string redraw = door_.link.Sent().substr(sentBefore, sentAtSnapshot_ - sentBefore);
  EXPECT_NE(redraw.find("hello from the second node"), std::string::npos);
  EXPECT_EQ(redraw.find("\x1b[2J"), std::string::npos) << "the screen must not be cleared";
  EXPECT_LT(redraw.size(), 2000u) << "the backdrop must not be sent again";
  // The cursor ends on the command prompt.
  ASSERT_GE(redraw.size(), 3u);
  EXPECT_EQ(redraw.substr(redraw.size() - 2), "_\b");
  EXPECT_NE(redraw.rfind(PromptPosition()), std::string::npos);
  EXPECT_EQ(snapshot_.Row(), door_.session.Layout.KeyRow);
  EXPECT_EQ(snapshot_.Col(), door_.session.Layout.KeyColumn);
}

TEST_F(LiveWallTest, AnotherBoardsPostingInTheEchoAreaIsDrawnAtThePrompt) {
  fs::create_directory("area");
  std::ofstream("QTECHO.CFG") << "AREA area\nADDRESS 2:1/1\nWALL 0\n";
  watch_.ChangeAt(5, [] {
    NetworkMessage m;
    m.from = "Faraway";
    m.text = "hello across the network";
    std::ofstream(MessagePath("area", 2), std::ios::binary) << m.Bytes();
  });
  SnapshotAt(6);
  door_.link.ArriveAt(20, "x");
  EXPECT_TRUE(Run());

  EXPECT_EQ(watch_.WatchedFolders(), std::vector<std::string>{"area"});
  EXPECT_NE(SnapshotRow(TextRow(9)).find("hello across the network"), std::string::npos);
  EXPECT_NE(SnapshotRow(door_.session.Layout.SigTopRow + 9).find("Faraway"), std::string::npos);
  EXPECT_EQ(snapshot_.Row(), door_.session.Layout.KeyRow);
  LoadWall(door_.session);
  EXPECT_EQ(door_.session.wall.WallText[9], "hello across the network")
      << "taken into the wall file";
}

TEST_F(LiveWallTest, ABrokenEchoConfigurationOrAMissingAreaLeaveTheSessionOnTheLocalWall) {
  struct Case {
    const char* name;
    const char* config;
  };
  const Case cases[] = {{"broken configuration", "AREA area\nADDRESS 2:1\nWALL 0\n"},
                        {"missing area", "AREA no-such-area\nADDRESS 2:1/1\nWALL 0\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream("QTECHO.CFG") << c.config;
    TestDoor door;
    ScriptedWallWatch watch{door.clock};
    door.session.wallWatch = &watch;
    door.session.options.CommandTail = "/L";
    watch.ChangeAt(5, [] {});  // a redraw at the prompt meets the fault again
    door.link.ArriveAt(20, "x");
    EXPECT_TRUE(door.EndsSession([&] { RunDoor(door.session); }));
    std::ifstream log("QTDIAG.LOG");
    std::string line;
    int echoLines = 0;
    while (std::getline(log, line)) {
      echoLines += line.find("echomail") != std::string::npos;
      EXPECT_EQ(line.find("error trap"), std::string::npos) << line;
      EXPECT_EQ(line.find("session ended"), std::string::npos) << "the caller left: " << line;
    }
    EXPECT_EQ(echoLines, 1) << "said once, not at every redraw";
    fs::remove("QTDIAG.LOG");
  }
}

TEST_F(LiveWallTest, AnEntryThatBecameShorterUncoversTheBackdrop) {
  WallEntries long_entries;
  for (size_t k = 0; k < kWallEntries; ++k) {
    long_entries.sig[k] = "LongSignature";
    long_entries.text[k] = std::string(50, 'W');
  }
  WriteFile("Wall.0", EncodeWall(long_entries, ""));
  watch_.ChangeAt(5, [] {
    TestDoor admin;
    ChangeWall(admin.session, [](WallEntries& entries) {
      for (size_t k = 0; k < kWallEntries; ++k) {
        entries.sig[k] = "S";
        entries.text[k] = "short";
      }
    });
  });
  SnapshotAt(6);
  door_.link.ArriveAt(20, "x");
  EXPECT_TRUE(Run());

  const Session& s = door_.session;
  for (int k = 0; k < 10; ++k) {
    int row = TextRow(k);
    EXPECT_EQ(SnapshotRow(row).substr(s.Layout.TextColumn - 1, 5), "short");
    for (int col = s.Layout.TextColumn + 5; col < s.Layout.TextColumn + 50; ++col) {
      ASSERT_EQ(snapshot_.At(row, col), s.wall.Drawn.backdrop.At(row, col))
          << "row " << row << " column " << col;
    }
    for (int col = s.Layout.SigColumn + 1; col < s.Layout.SigColumn + 13; ++col) {
      ASSERT_EQ(snapshot_.At(s.Layout.SigTopRow + k, col),
                s.wall.Drawn.backdrop.At(s.Layout.SigTopRow + k, col));
    }
  }
}

TEST_F(LiveWallTest, TheDoorsOwnPostingIsNotDrawnTwice) {
  door_.link.ArriveAt(2, "a");
  door_.link.ArriveAt(4, "my own line\r");
  door_.link.ArriveAt(5, "Me\r");
  size_t sentBefore = 0;
  // The watch reports the door's own rewrite of the wall file.
  watch_.ChangeAt(8, [&] { sentBefore = door_.link.Sent().size(); });
  door_.link.ArriveAt(20, "x");
  EXPECT_TRUE(Run());
  ASSERT_EQ(watch_.TakenAt().size(), 1u);
  EXPECT_EQ(door_.link.Sent().substr(sentBefore).find("my own line"), std::string::npos);
}

// A change that comes while the caller types a line, reads the colour help or chats waits for the
// next command prompt.
struct DeferralCase {
  const char* name;
  double backAtPrompt;  // when the caller is back at the prompt (never: the session ends)
  void (*script)(TestDoor&);
};

class LiveWallDeferralTest : public LiveWallTest,
                             public ::testing::WithParamInterface<DeferralCase> {};

TEST_P(LiveWallDeferralTest, ChangeWaitsForTheNextPrompt) {
  const DeferralCase& c = GetParam();
  c.script(door_);
  watch_.ChangeAt(4, [] { OtherNodePosts("Node2", "posted meanwhile"); });
  door_.link.ArriveAt(30, "x");
  EXPECT_TRUE(Run());
  if (c.backAtPrompt < 0) {
    EXPECT_TRUE(watch_.TakenAt().empty());
    EXPECT_EQ(door_.link.Sent().find("posted meanwhile"), std::string::npos);
    return;
  }
  ASSERT_EQ(watch_.TakenAt().size(), 1u);
  EXPECT_GE(watch_.TakenAt()[0], c.backAtPrompt);
  EXPECT_LT(watch_.TakenAt()[0], c.backAtPrompt + 1.0);
  EXPECT_EQ(Count(door_.link.Sent(), "posted meanwhile"), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, LiveWallDeferralTest,
    ::testing::Values(DeferralCase{"TypingALine", 9,
                                   [](TestDoor& d) {
                                     d.link.ArriveAt(2, "a");
                                     d.link.ArriveAt(8, "a line of mine\r");
                                     d.link.ArriveAt(9, "Me\r");
                                   }},
                      DeferralCase{"ReadingTheColourHelp", 9,
                                   [](TestDoor& d) {
                                     d.link.ArriveAt(2, "c");
                                     d.link.ArriveAt(9, " ");
                                   }},
                      DeferralCase{"Chatting", -1,
                                   [](TestDoor& d) {
                                     d.keyboard.PressAt(2, std::string(1, kChatKey));
                                     d.link.ArriveAt(6, "hi sysop");
                                     d.keyboard.PressAt(9, std::string(1, kChatKey));
                                   }}),
    [](const ::testing::TestParamInfo<DeferralCase>& info) { return info.param.name; });

TEST_F(LiveWallTest, WithoutTheOptionNothingIsWatched) {
  door_.session.options.CommandTail = "";
  watch_.ChangeAt(5, [] { OtherNodePosts("Node2", "not shown live"); });
  door_.link.ArriveAt(20, "x");
  EXPECT_TRUE(Run());
  EXPECT_EQ(watch_.Watched(), "");
  EXPECT_TRUE(watch_.TakenAt().empty());
}

TEST_F(LiveWallTest, AWatchTheSystemRefusesLeavesTheDoorWorkingWithoutLiveUpdates) {
  watch_.RefuseStart();
  door_.link.ArriveAt(2, "a");
  door_.link.ArriveAt(4, "still posting\r");
  door_.link.ArriveAt(5, "Me\r");
  door_.link.ArriveAt(20, "x");
  EXPECT_TRUE(Run());
  EXPECT_EQ(door_.session.options.LiveWall, 0);
  EXPECT_EQ(DecodeWall(ReadFile("Wall.0")).text[9], "still posting");
}

}  // namespace
}  // namespace quilltag::testing
