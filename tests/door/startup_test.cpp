#include "door/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/testing/test_session.h"
#include "tests/support/temp_folder.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// A door folder with the shipped themes, a description and a drop file for a caller on port 1.
class StartupTest : public testing::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
      fs::copy_file(entry.path(), Folder() / entry.path().filename());
    }
    Describe("1");
  }

  // The drop file's graphics value: 1 means ANSI, 0 makes the door ask.
  static void Describe(const std::string& graphics) {
    std::ofstream("DROP.TXT") << "Ada Lovelace\r\n1\r\n25\r\n" << graphics << "\r\n2400\r\n";
    std::ofstream("LINKTO.BBS") << "DROP.TXT\r\n01 01 20\r\n02 01 02\r\n03 01 03\r\n"
                                   "04 01 01 1\r\n05 01 05\r\nN81\r\n0\r\n0\r\n0\r\n2\r\n";
  }

  // Runs the door until it ends; true when it ended through ExitDoor or EndSession.
  bool Run() {
    return door_.EndsSession([&] { RunDoor(door_.session); });
  }

  std::string Sent() const { return door_.link.Sent(); }

  testing::TestDoor door_;
};

TEST_F(StartupTest, AnsiCallerSeesTheClearedScreenAndTheWallFirst) {
  door_.link.ArriveAt(1, "q");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Sent().rfind("\x1b[1;33;40m\x1b[2J\x1b[1;1H", 0), 0u) << Sent().substr(0, 40);
  EXPECT_EQ(door_.session.caller.UserName, "Ada Lovelace");
  EXPECT_EQ(door_.session.options.ThemeName, "SEAFLOOR");
  // The prompt: light gray underscore with the cursor resting on it, then the caller's key.
  EXPECT_NE(Sent().find("\x1b[0;37;40m_\bq"), std::string::npos);
  EXPECT_EQ(Sent().substr(Sent().size() - 10), "\x1b[2J\x1b[1;1H");
  EXPECT_EQ(door_.link.WatchCarrierValue(), 1);
  EXPECT_EQ(door_.link.Closes(), 1);
}

TEST_F(StartupTest, AnsiQuestionAnsweredWithEnter) {
  Describe("0");
  door_.link.ArriveAt(1, "\r");
  door_.link.ArriveAt(2, "x");
  ASSERT_TRUE(Run());
  const std::string question =
      "\r\n\r\n Quill Tagboard requires ANSI graphics\r\n\r\n"
      "If the next line is in Color, you have ansi:\r\n"
      "\x1b[0;36;40mIS \x1b[1;37;40mTHIS \x1b[1;31;40mIN \x1b[1;36;40mC\x1b[1;31;40mOL"
      "\x1b[1;33;40mO\x1b[1;35;40mR?\x1b[0;37;40m\r\n\r\nDo you have ANSI? (Y/n): \r\n";
  EXPECT_EQ(Sent().rfind(question, 0), 0u) << Sent().substr(0, 200);
  EXPECT_EQ(Count(Sent(), "\x1b[2J"), 2u);  // the wall, then the end
}

TEST_F(StartupTest, AnsiQuestionAnsweredNoEndsWithoutAStatusLine) {
  Describe("0");
  door_.link.ArriveAt(1, "n");
  ASSERT_TRUE(Run());
  EXPECT_EQ(Sent().substr(Sent().size() - 6), "\r\n\x1b[2J");
  EXPECT_EQ(door_.RowText(25), "");
}

TEST_F(StartupTest, AskAddYesWithAShortTextGoesToThePromptWithoutARedraw) {
  door_.session.options.CommandTail = "/A";
  door_.link.ArriveAt(1, "y");
  door_.link.ArriveAt(2, "ab\r");
  door_.link.ArriveAt(3, "q");
  ASSERT_TRUE(Run());
  EXPECT_NE(Sent().find("Do you want to add your own line?"), std::string::npos);
  EXPECT_NE(Sent().find("You say:"), std::string::npos);
  EXPECT_EQ(Count(Sent(), "\x1b[2J"), 2u);
  EXPECT_EQ(Count(Sent(), "add your own line"), 1u);
  EXPECT_NE(Sent().find("_\bq"), std::string::npos);
}

TEST_F(StartupTest, GameMessageWaitsForAKeyAndClearsTheMessageLine) {
  door_.link.ArriveAt(1, "g");
  door_.link.ArriveAt(2, "k");
  door_.link.ArriveAt(3, "q");
  ASSERT_TRUE(Run());
  const std::string game =
      "\x1b[0;32;40mCurrently, no game is designed. :(  \x1b[1;30;40mPress any key to continue";
  size_t at = Sent().find(game);
  ASSERT_NE(at, std::string::npos);
  std::string after = Sent().substr(at + game.size());
  EXPECT_EQ(after.find("k\x1b[20;9H\x1b[0;37;40m" + std::string(64, ' ')), 0u)
      << after.substr(0, 30);
  EXPECT_EQ(Count(Sent(), "\x1b[2J"), 2u);
}

TEST_F(StartupTest, ColourHelpThenARedrawAndTicksCountAllAlong) {
  door_.link.ArriveAt(1, "c");
  door_.link.ArriveAt(61, " ");
  door_.link.ArriveAt(62, "q");
  ASSERT_TRUE(Run());
  EXPECT_NE(Sent().find("PresS AnY KeY To ContinuE"), std::string::npos);
  EXPECT_EQ(Count(Sent(), "\x1b[2J"), 4u);  // wall, help, wall, end
  // 25 minutes and 30 seconds, less the 62 seconds of the session.
  EXPECT_EQ(door_.session.caller.MinutesLeft * 60 + door_.session.caller.SecondsLeft,
            25 * 60 + 30 - 62);
}

TEST_F(StartupTest, MissingBackdropEndsInTheErrorTrapAtTheFirstRedraw) {
  fs::remove("SEAFLOOR.ANS");
  ASSERT_TRUE(Run());
  EXPECT_EQ(door_.RowText(1), "Error Encountered:");
  EXPECT_EQ(door_.RowText(2), "Possible: Unknown.");
  EXPECT_EQ(door_.link.Closes(), 1);
}

}  // namespace
}  // namespace quilltag
