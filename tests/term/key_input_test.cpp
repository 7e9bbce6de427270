#include "term/key_input.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "term/line_editor.h"

namespace quilltag {
namespace {

using namespace std::string_literals;
using testing::ScriptedKeyboard;
using testing::TestDoor;

const std::string kBlock = "\xde\b";
const std::string kSysop = "\x1b[1;31;40m";
const std::string kCaller = "\x1b[1;32;40m";
const std::string kAnnouncement =
    "\r\n\r\n\x1b[1;37;40m     Captain Bolts \x1b[1;33;40mhas broken in to \x1b[1;37;40mchat "
    "\x1b[1;33;40mwith you!\r\n\r\n";
const std::string kWrap = " \r\n"s + kBlock;
const std::string kChatErase = " \b\b"s + kBlock;
const std::string kCtrlT = "\x14";

// --- single keys outside a chat ---

struct KeyCase {
  const char* name;
  bool fromCaller;
  std::string key;
  std::string echo;
};

class GetKeyCases : public ::testing::TestWithParam<KeyCase> {};

TEST_P(GetKeyCases, ReturnsKeyUnchangedAndEchoesOnlyPrintables) {
  const KeyCase& c = GetParam();
  TestDoor door;
  door.Connect();
  if (c.fromCaller) {
    door.link.ArriveAt(1, c.key);
  } else {
    door.keyboard.PressAt(1, c.key);
  }
  EXPECT_EQ(GetKey(door.session.input), c.key);
  EXPECT_EQ(door.link.Sent(), c.echo);
  EXPECT_EQ(door.Row(1).substr(0, c.echo.size()), c.echo);
  EXPECT_EQ(door.session.input.ChatState, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GetKeyCases,
    ::testing::Values(
        KeyCase{"CallerLetter", true, "a", "a"}, KeyCase{"CallerEsc", true, "\x1b", ""},
        KeyCase{"CallerDel", true, "\x7f", "\x7f"}, KeyCase{"CallerTab", true, "\t", ""},
        KeyCase{"CallerHighByte", true, "\xc8", ""}, KeyCase{"CallerNul", true, "\0"s, ""},
        KeyCase{"CallerCtrlTIsOrdinary", true, kCtrlT, ""},
        KeyCase{"CallerBackquote", true, "`", "`"}, KeyCase{"SysopLetter", false, "Z", "Z"},
        KeyCase{"SysopCursorKey", false, ScriptedKeyboard::Extended(scan::kLeft), ""}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

TEST(GetKey, BytesArrivingTogetherAreReturnedOneEach) {
  TestDoor door;
  door.Connect();
  door.link.ArriveAt(1, "ab");
  EXPECT_EQ(GetKey(door.session.input), "a");
  EXPECT_EQ(GetKey(door.session.input), "b");
  EXPECT_EQ(door.link.Sent(), "ab");
}

TEST(GetKey, CallerByteWinsAndTheSysopKeyIsLost) {
  TestDoor door;
  door.Connect();
  door.keyboard.PressAt(1, "x");
  door.link.ArriveAt(1, "y");
  EXPECT_EQ(GetKey(door.session.input), "y");
  EXPECT_EQ(door.keyboard.Pending(), 0u);
  EXPECT_EQ(door.link.Sent(), "y");
}

// --- inactivity ---

TEST(GetKey, KeyAtExactlyTwoMinutesIsStillTaken) {
  TestDoor door;
  door.keyboard.PressAt(120.0, "k");
  EXPECT_EQ(GetKey(door.session.input), "k");
}

TEST(GetKey, TimesOutAtTheFirstReadingPastTwoMinutes) {
  TestDoor door;
  door.Connect();
  door.link.ArriveAt(120.02, "k");
  EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
  EXPECT_NEAR(door.clock.Now(), 120.01, 1e-9);
  EXPECT_EQ(door.link.Sent(), "");
  EXPECT_EQ(door.link.Closes(), 1);
  EXPECT_LE(door.clock.WaitCount(), 3);  // blocked, not spinning
}

TEST(GetKey, StartTimeIsRoundedHalfToEven) {
  testing::TestDoor door(36000.5);  // the wait starts at 36000, not 36001
  EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
  EXPECT_NEAR(door.clock.Now(), 119.51, 1e-9);
}

TEST(GetKey, WaitRunningOverMidnightDoesNotTimeOutButTheNextOneDoes) {
  testing::TestDoor door(86400.0 - 60.0);
  door.keyboard.PressAt(200, "k");
  EXPECT_EQ(GetKey(door.session.input), "k");
  EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
  EXPECT_NEAR(door.clock.Now(), 320.01, 1e-9);
}

TEST(GetKey, StatusLineTimeRunsWhileWaiting) {
  TestDoor door;
  door.session.local.StatusOn = 1;
  door.StartCountdown(15, 30);
  door.keyboard.PressAt(5.5, "q");
  EXPECT_EQ(GetKey(door.session.input), "q");
  EXPECT_EQ(door.Row(25).substr(54, 9), "15:25    ");
  EXPECT_EQ(door.Row(1)[0], 'q');
  EXPECT_LE(door.clock.WaitCount(), 8);
}

TEST(GetKey, TimeRunningOutWhileWaitingEndsTheSession) {
  TestDoor door;
  door.Connect();
  door.session.local.StatusOn = 1;
  door.StartCountdown(1, 2);
  EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
  EXPECT_NEAR(door.clock.Now(), 3.0, 1e-9);
  EXPECT_NE(door.link.Sent().find("You're out of time...."), std::string::npos);
}

// --- carrier ---

TEST(GetKey, LostCarrierEndsTheWaitSilently) {
  TestDoor door;
  door.Connect();
  door.link.DropCarrierAt(5);
  door.link.ArriveAt(6, "a");
  EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
  EXPECT_DOUBLE_EQ(door.clock.Now(), 5.0);
  EXPECT_EQ(door.link.Sent(), "");
  EXPECT_EQ(door.link.Closes(), 1);
}

TEST(GetKey, LostCarrierWithoutAPortGivesAnEmptyKey) {
  TestDoor door;  // CommPort 0: the carrier is not taken as a hang-up
  door.link.DropCarrierAt(0);
  EXPECT_EQ(GetKey(door.session.input), "");
}

// The wait blocks until a key, a lost carrier or the idle limit: a caller who is there but types
// nothing costs a handful of wake-ups in two minutes, and a hung-up link (which wakes every wait
// at once) ends the wait at once. A rule that kept waiting on a lost carrier would spin, which
// the wait limit turns into a failure at once.
TEST(KeyWait, ASilentOrHungUpCallerIsWaitedForWithoutSpinning) {
  struct WaitCase {
    const char* label;
    bool lineEditor;
    double dropAt;  // infinity: the carrier stays
    double endsAt;
  };
  const double kNever = std::numeric_limits<double>::infinity();
  const std::vector<WaitCase> cases = {
      {"a key, carrier there, silent", false, kNever, 120.01},
      {"a key, carrier lost", false, 5, 5},
      {"a line, carrier there, silent", true, kNever, 120},
      {"a line, carrier lost", true, 5, 5},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestDoor door;
    door.Connect();
    door.clock.SetWaitLimit(50);
    if (c.dropAt != kNever) door.link.DropCarrierAt(c.dropAt);
    EXPECT_TRUE(door.EndsSession([&] {
      if (c.lineEditor) {
        EditLine(door.session.input, 54);
      } else {
        GetKey(door.session.input);
      }
    }));
    EXPECT_NEAR(door.clock.Now(), c.endsAt, 0.011);
    EXPECT_LE(door.clock.WaitCount(), 6);
  }
}

// --- the sysop chat ---

TEST(Chat, BothSidesTypeInTheirColoursUntilTheSecondCtrlT) {
  TestDoor door;
  door.Connect();
  door.keyboard.PressAt(1, kCtrlT);
  door.link.ArriveAt(2, "hi");
  door.keyboard.PressAt(3, "x");
  door.keyboard.PressAt(4, kCtrlT);
  EXPECT_EQ(GetKey(door.session.input), "?");
  EXPECT_EQ(door.session.input.ChatState, 1);
  EXPECT_EQ(door.link.Sent(), kAnnouncement + kSysop + kCaller + "h" + kBlock + kCaller + "i" +
                                  kBlock + kSysop + "x" + kBlock);
  EXPECT_EQ(door.RowText(3), "     Captain Bolts has broken in to chat with you!");
  EXPECT_EQ(door.session.local.screen.At(3, 6).fore, 15);
  EXPECT_EQ(door.session.local.screen.At(3, 25).fore, 14);
  EXPECT_EQ(door.RowText(5), "hix\xde");
  EXPECT_EQ(door.session.local.screen.At(5, 1).fore, 10);
  EXPECT_EQ(door.session.local.screen.At(5, 3).fore, 12);
  EXPECT_EQ(door.session.local.screen.Col(), 4);
}

TEST(Chat, ErasesWithBackspaceOrDelete) {
  TestDoor door;
  door.Connect();
  door.keyboard.PressAt(1, kCtrlT);
  door.keyboard.PressAt(2, "\b");  // at the start of the line: the erase text still goes out
  door.link.ArriveAt(3, "ab\x7f");
  door.keyboard.PressAt(4, kCtrlT);
  EXPECT_EQ(GetKey(door.session.input), "?");
  EXPECT_EQ(door.link.Sent(), kAnnouncement + kSysop + kSysop + kChatErase + kCaller + "a" +
                                  kBlock + kCaller + "b" + kBlock + kCaller + kChatErase);
  EXPECT_EQ(door.RowText(5), "a\xde");
  EXPECT_EQ(door.session.local.screen.Col(), 2);
}

TEST(Chat, TabEchoedCarriageReturnStartsALineOtherKeysNotShown) {
  TestDoor door;
  door.Connect();
  door.keyboard.PressAt(1, kCtrlT);
  door.link.ArriveAt(2, "\t\x1b\r");
  door.keyboard.PressAt(3, ScriptedKeyboard::Extended(scan::kF1));
  door.keyboard.PressAt(4, kCtrlT);
  EXPECT_EQ(GetKey(door.session.input), "?");
  EXPECT_EQ(door.link.Sent(),
            kAnnouncement + kSysop + kCaller + "\t" + kBlock + kCaller + kCaller + kWrap + kSysop);
}

TEST(Chat, SysopColourStaysWhenTheCallersByteTakesTheSysopsTurn) {
  TestDoor door;
  door.Connect();
  door.keyboard.PressAt(1, kCtrlT);
  door.keyboard.PressAt(2, "s");
  door.link.ArriveAt(2, "c");
  door.keyboard.PressAt(3, kCtrlT);
  EXPECT_EQ(GetKey(door.session.input), "?");
  EXPECT_EQ(door.link.Sent(), kAnnouncement + kSysop + kSysop + "c" + kBlock);
}

TEST(Chat, EveryKeyStartsAFreshInactivityCount) {
  TestDoor door;
  door.keyboard.PressAt(1, kCtrlT);
  door.keyboard.PressAt(100, "a");
  door.keyboard.PressAt(219, "b");
  EXPECT_TRUE(door.EndsSession([&] { GetKey(door.session.input); }));
  EXPECT_NEAR(door.clock.Now(), 339.01, 1e-9);
  EXPECT_EQ(door.RowText(5), "ab\xde");
}

struct WrapCase {
  const char* name;
  std::string typed;  // by the caller, one key each
  bool wraps;
};

class ChatWrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(ChatWrap, NewLineAtTheWrapColumns) {
  const WrapCase& c = GetParam();
  TestDoor door;
  door.keyboard.PressAt(1, kCtrlT);
  door.link.ArriveAt(2, c.typed);
  door.keyboard.PressAt(3, kCtrlT);
  EXPECT_EQ(GetKey(door.session.input), "?");
  std::string expected = kAnnouncement + kSysop;
  for (char ch : c.typed) expected += kCaller + ch + kBlock;
  if (c.wraps) expected += kWrap;
  EXPECT_EQ(door.link.Sent(), expected);
  if (c.wraps) {
    EXPECT_EQ(door.Row(5), c.typed + std::string(80 - c.typed.size(), ' '));  // block blanked
    EXPECT_EQ(door.RowText(6), "\xde");
    EXPECT_EQ(door.session.local.screen.Row(), 6);
    EXPECT_EQ(door.session.local.screen.Col(), 1);
  } else {
    EXPECT_EQ(door.RowText(5), c.typed + "\xde");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Columns, ChatWrap,
    ::testing::Values(WrapCase{"BlankEndingAtColumn59", std::string(57, 'a') + " ", false},
                      WrapCase{"BlankEndingAtColumn60", std::string(58, 'a') + " ", true},
                      WrapCase{"LetterAtColumn60", std::string(59, 'a') + "b", false},
                      WrapCase{"KeyEndingAtColumn77", std::string(76, 'a'), false},
                      WrapCase{"KeyEndingAtColumn78", std::string(77, 'a'), true}),
    [](const ::testing::TestParamInfo<WrapCase>& info) { return std::string(info.param.name); });

// --- AskYesNo and PressAnyKey ---

struct YesNoCase {
  const char* name;
  std::vector<std::string> keys;
  std::string answer;
  std::string sent;
};

class AskYesNoCases : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(AskYesNoCases, Answers) {
  const YesNoCase& c = GetParam();
  TestDoor door;
  door.Connect();
  double t = 1;
  for (const std::string& key : c.keys) door.link.ArriveAt(t++, key);
  EXPECT_EQ(AskYesNo(door.session.input), c.answer);
  EXPECT_EQ(door.link.Sent(), c.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, AskYesNoCases,
    ::testing::Values(YesNoCase{"LowerY", {"y"}, "Y", "y\r\n"},
                      YesNoCase{"UpperY", {"Y"}, "Y", "Y\r\n"},
                      YesNoCase{"Enter", {"\r"}, "Y", "\r\n"},
                      YesNoCase{"LowerN", {"n"}, "N", "n\r\n"},
                      YesNoCase{"UpperN", {"N"}, "N", "N\r\n"},
                      YesNoCase{"OthersIgnored", {"x", "\x1b", "n"}, "N", "xn\r\n"}),
    [](const ::testing::TestParamInfo<YesNoCase>& info) { return std::string(info.param.name); });

TEST(AskYesNo, EachIgnoredKeyRestartsTheLimit) {
  TestDoor door;
  door.link.ArriveAt(100, "x");
  door.link.ArriveAt(219, "n");
  EXPECT_EQ(AskYesNo(door.session.input), "N");
}

TEST(AskYesNo, ChatEndingInsideTheQuestionIsNoAnswer) {
  TestDoor door;
  door.keyboard.PressAt(1, kCtrlT);
  door.keyboard.PressAt(2, kCtrlT);
  door.keyboard.PressAt(3, "y");
  EXPECT_EQ(AskYesNo(door.session.input), "Y");
}

TEST(PressAnyKey, ShowsThePromptAndBacksOverIt) {
  TestDoor door;
  door.Connect();
  door.link.ArriveAt(1, "q");
  PressAnyKey(door.session.input);
  EXPECT_EQ(door.link.Sent(), std::string(20, ' ') + "\x1b[1;37;40m\xae" + "\x1b[0;37;40m\xae" +
                                  "\x1b[1;30;40m\xae" + "PresS AnY KeY To ContinuE\xaf" +
                                  "\x1b[0;37;40m\xaf" + "\x1b[1;37;40m\xaf" + "q" +
                                  "\x1b[0;37;40m" + std::string(31, '\b') + "\r\n");
  EXPECT_EQ(door.RowText(1),
            std::string(20, ' ') + "\xae\xae\xae" + "PresS AnY KeY To ContinuE\xaf\xaf\xafq");
  EXPECT_EQ(door.session.local.screen.At(1, 21).fore, 15);
  EXPECT_EQ(door.session.local.screen.At(1, 22).fore, 7);
  EXPECT_EQ(door.session.local.screen.At(1, 23).fore, 8);
  EXPECT_EQ(door.session.local.screen.Row(), 2);
}

TEST(PressAnyKey, SilenceEndsTheSession) {
  TestDoor door;
  EXPECT_TRUE(door.EndsSession([&] { PressAnyKey(door.session.input); }));
  EXPECT_NEAR(door.clock.Now(), 120.01, 1e-9);
}

}  // namespace
}  // namespace quilltag
