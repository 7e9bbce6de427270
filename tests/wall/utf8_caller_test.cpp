// A caller on a UTF-8 terminal (/U) posts: the wall file and the log stay code page 437.
#include <gtest/gtest.h>

#include "door/testing/test_wall.h"
#include "platform/testing/scripted_keyboard.h"
#include "platform/testing/scripted_link.h"
#include "platform/testing/virtual_clock.h"
#include "platform/utf8_link.h"
#include "session/command_line.h"
#include "store/wall_file.h"
#include "wall/posting.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

class Utf8CallerTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    s.caller.CommPort = 1;
    s.caller.UserName =
        "Ren\x82"
        "e Caller";
    s.options.CommandTail = "/N1/U";
    ParseCommandLine(s);
    utf8.SetActive(s.options.Utf8Caller != 0);
    LoadWall(s);
  }

  VirtualClock clock;
  ScriptedKeyboard keyboard{clock};
  ScriptedLink link{clock};
  Utf8Link utf8{link};
  Session s{clock, keyboard, utf8};
};

TEST_F(Utf8CallerTest, PostingIsStoredAndLoggedAsCodePage437) {
  ASSERT_EQ(s.options.Utf8Caller, 1);
  // The text arrives with its block characters split between two reads; the euro sign has no
  // code page 437 form.
  link.ArriveAt(1, "Caf\xc3\xa9 \xe2\x96\x91\xe2\x96");
  link.ArriveAt(2,
                "\x92 \xe2\x82\xac"
                "5\r");
  link.ArriveAt(3, "Zo\xc3\xab\r");
  ASSERT_TRUE(PostLine(s));

  std::string wall = ReadFile("Wall.0");
  ASSERT_EQ(wall.size(), 800u);
  EXPECT_EQ(wall.substr(720, 13), "Zo\x89" + std::string(10, ' '));
  EXPECT_EQ(wall.substr(733, 55), "Caf\x82 \xb0\xb1 5" + std::string(46, ' '));
  EXPECT_EQ(ReadFile("QUILLTAG.LOG"),
            "12-24-1996 - 10:00:03 - Conversation 0 - Ren\x82"
            "e Caller\r\n"
            "Zo\x89  - Caf\x82 \xb0\xb1 5 \r\n \r\n");
  // The echo and the field went to the caller as UTF-8: the block cursor (0xDE) as U+2590 and the
  // typed characters as they were typed, never a raw code page byte.
  const std::string& sent = link.Sent();
  EXPECT_NE(sent.find("\xe2\x96\x90\b"), std::string::npos);
  // The first read ends inside the second block character: the echo of the first part is followed
  // by the block cursor, and the rest comes with the next read.
  EXPECT_NE(
      sent.find("\xe2\x96\x90\bCaf\xc3\xa9 \xe2\x96\x91\xe2\x96\x90\b\xe2\x96\x92 5\xe2\x96\x90\b"),
      std::string::npos);
  EXPECT_EQ(sent.find("\xde"), std::string::npos);
  EXPECT_EQ(sent.find("\x82"), std::string::npos);
}

TEST(Utf8CallerOption, IsAFlagAnywhereInTheTail) {
  VirtualClock clock;
  ScriptedKeyboard keyboard{clock};
  ScriptedLink link{clock};
  Session s{clock, keyboard, link};
  for (const auto& [tail, expected] : {std::pair{"", 0}, std::pair{"/u", 1},
                                       std::pair{"/N2 /A /U /W3", 1}, std::pair{"/N2/S", 0}}) {
    s.options.CommandTail = tail;
    ParseCommandLine(s);
    EXPECT_EQ(s.options.Utf8Caller, expected) << tail;
  }
}

}  // namespace
}  // namespace quilltag::testing
