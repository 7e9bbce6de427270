#include "wall/posting.h"

#include <gtest/gtest.h>

#include "door/testing/test_session.h"
#include "store/wall_file.h"
#include "store/wall_record.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

const std::string kBlock = "\xde\b";
const std::string kDone = " \b";
const std::string kClearMessageLine = "\x1b[22;9H\x1b[0;37;40m" + std::string(64, ' ');

std::string Field(int width) {
  return "\x1b[1;37;44m" + std::string(width, ' ') + std::string(width, '\b');
}

class PostLineTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    door.Connect();
    s.caller.UserName = "JOHN SMITH";
    LoadWall(s);
  }
  // The caller types each line, then Enter, a second apart.
  bool Post(const std::vector<std::string>& lines) {
    double t = door.clock.Now();
    for (const std::string& line : lines) door.link.ArriveAt(t += 1, line + "\r");
    return PostLine(s);
  }
  TestDoor door;
  Session& s = door.session;
};

TEST_F(PostLineTest, PromptsFieldsAndEchoByteForByte) {
  door.clock.Advance(8 * 3600 + 5 * 60 + 9);
  ASSERT_TRUE(Post({"Hello", "Bob"}));
  EXPECT_EQ(door.link.Sent(),
            "\x1b[22;9H\x1b[1;36;40mYou say:"
            "\x1b[22;18H" +
                Field(55) + kBlock + "Hello" + kBlock + kDone + kClearMessageLine +
                "\x1b[22;10H\x1b[1;36;40mSignature \x1b[0;36;40m(<enter> blank for 'Anonymous'): "
                "\x1b[22;53H" +
                Field(14) + kBlock + "Bob" + kBlock + kDone + kClearMessageLine);
  EXPECT_EQ(s.wall.WallSig[9], "Bob");
  EXPECT_EQ(s.wall.WallText[9], "Hello");
  EXPECT_EQ(ReadFile("Wall.0").substr(720), Record("Bob", "Hello"));
  EXPECT_EQ(ReadFile("QUILLTAG.LOG"),
            "12-24-1996 - 18:05:11 - Conversation 0 - JOHN SMITH\r\n"
            "Bob  - Hello \r\n"
            " \r\n");
}

TEST_F(PostLineTest, ShortTextIsNotPostedAndAsksNoSignature) {
  for (std::string text : {"", "ab", "ab     ", "   "}) {
    door.link.ClearSent();
    EXPECT_FALSE(Post({text})) << text;
    EXPECT_TRUE(door.link.Sent().ends_with(kBlock + kDone + kClearMessageLine)) << text;
    EXPECT_EQ(door.link.Sent().find("Signature"), std::string::npos);
  }
  EXPECT_EQ(ReadFile("Wall.0"), "");
  EXPECT_FALSE(Exists("QUILLTAG.LOG"));
  EXPECT_EQ(s.wall.WallText[9], std::string(55, '\0'));
}

TEST_F(PostLineTest, WhatIsPostedAndSigned) {
  struct Case {
    const char* what;
    std::vector<std::string> typed;
    int16_t useRealName;
    std::string userName;
    std::string sig, text, logLine2;
  };
  const Case cases[] = {
      {"a colour code and one letter", {"`4a", "Bob"}, 0, "X", "Bob", "`4a", "Bob  - a "},
      {"leading blanks stay, trailing go",
       {"  lead  ", "  sig  "},
       0,
       "X",
       "  sig",
       "  lead",
       "  sig  -   lead "},
      {"empty signature", {"Hello", ""}, 0, "X", "Anonymous", "Hello", "Anonymous  - Hello "},
      {"blank signature", {"Hello", "   "}, 0, "X", "Anonymous", "Hello", "Anonymous  - Hello "},
      {"real name, cut to 13",
       {"Hello"},
       1,
       "ABCDEFGHIJKLMNOPQ",
       "ABCDEFGHIJKLM",
       "Hello",
       "ABCDEFGHIJKLM  - Hello "},
      {"empty real name", {"Hello"}, 1, "", "", "Hello", "  - Hello "},
      {"pipe codes stand as colour codes",
       {"|12red|07 grey", "|14Bob|16"},
       0,
       "X",
       "`$Bob",
       "`@red`7 grey",
       "Bob  - red grey "},
      {"a line of 54 typed with codes fits and keeps its last letter",
       {"|12" + std::string(51, 'x'), "|01" + std::string(10, 's')},
       0,
       "X",
       "`1" + std::string(10, 's'),
       "`@" + std::string(51, 'x'),
       std::string(10, 's') + "  - " + std::string(51, 'x') + " "},
      {"a text that is codes alone is too short", {"|16|17ab"}, 0, "X", "", "", ""},
      {"a signature of codes alone is Anonymous",
       {"Hello", "|16  "},
       0,
       "X",
       "Anonymous",
       "Hello",
       "Anonymous  - Hello "},
      {"a bar that starts no code stays",
       {"a|b |24 |1", "x|y"},
       0,
       "X",
       "x|y",
       "a|b |24 |1",
       "x|y  - a|b |24 |1 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove("QUILLTAG.LOG");
    door.link.ClearSent();
    s.options.UseRealName = c.useRealName;
    s.caller.UserName = c.userName;
    if (c.text.empty()) {
      EXPECT_FALSE(Post(c.typed));
      continue;
    }
    ASSERT_TRUE(Post(c.typed));
    EXPECT_EQ(s.wall.WallSig[9], c.sig);
    EXPECT_EQ(s.wall.WallText[9], c.text);
    EXPECT_EQ(DecodeWall(ReadFile("Wall.0")).sig[9], c.sig);
    std::string log = ReadFile("QUILLTAG.LOG");
    std::string line2 = log.substr(log.find("\r\n") + 2);
    EXPECT_EQ(line2, c.logLine2 + "\r\n \r\n");
    EXPECT_EQ(door.link.Sent().find("Signature") == std::string::npos, c.useRealName != 0);
  }
}

TEST_F(PostLineTest, NoLogLeavesTheLogAlone) {
  s.options.NoLog = 1;
  ASSERT_TRUE(Post({"Hello", "Bob"}));
  EXPECT_EQ(DecodeWall(ReadFile("Wall.0")).text[9], "Hello");
  EXPECT_FALSE(Exists("QUILLTAG.LOG"));
}

TEST_F(PostLineTest, ElevenPostingsPushTheFirstOffTheWallButNotOffTheLog) {
  for (int i = 1; i <= 11; ++i) ASSERT_TRUE(Post({"line " + std::to_string(i), "S"}));
  WallEntries wall = DecodeWall(ReadFile("Wall.0"));
  for (int k = 0; k < 10; ++k) EXPECT_EQ(wall.text[k], "line " + std::to_string(k + 2));
  EXPECT_EQ(s.wall.WallText, wall.text);
  std::string log = ReadFile("QUILLTAG.LOG");
  for (int i = 1; i <= 11; ++i) {
    EXPECT_NE(log.find("S  - line " + std::to_string(i) + " \r\n"), std::string::npos) << i;
  }
}

}  // namespace
}  // namespace quilltag::testing
