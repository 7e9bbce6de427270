#include "term/line_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "term/output.h"
#include "term/status_line.h"

namespace quilltag {
namespace {

using testing::ScriptedKeyboard;
using testing::TestDoor;

const std::string kBlock = "\xde\b";
const std::string kErase = std::string(" \b\b \b") + "\xde\b";
const std::string kDone = " \b";

struct EditCase {
  const char* name;
  int maxLength;
  std::vector<std::string> chunks;  // one second apart, each arriving in one piece
  std::string line;
  std::string sent;  // everything the caller received
};

class EditLineCases : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditLineCases, ReturnsLineAndEchoesExactly) {
  const EditCase& c = GetParam();
  TestDoor door;
  door.Connect();
  double t = 1;
  for (const std::string& chunk : c.chunks) door.link.ArriveAt(t++, chunk);
  EXPECT_EQ(EditLine(door.session.input, c.maxLength), c.line);
  EXPECT_EQ(door.link.Sent(), c.sent);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Chunks, EditLineCases,
    ::testing::Values(
        EditCase{
            "KeysWithBackspace",
            54,
            {"a", "b", "c", "\b", "d", "\r"},
            "abd",
            kBlock + "a" + kBlock + "b" + kBlock + "c" + kBlock + kErase + "d" + kBlock + kDone},
        EditCase{"EnterOnEmptyLine", 54, {"\r"}, "", kBlock + kDone},
        EditCase{"CrLfInOneChunk", 54, {"abc\r\n"}, "abc", kBlock + "abc" + kBlock + kDone},
        EditCase{"CrNul", 54, {"abc", "\r\0"s}, "abc", kBlock + "abc" + kBlock + kDone},
        EditCase{"RestAfterCrDiscarded", 54, {"ab\rcd"}, "ab", kBlock + "ab" + kBlock + kDone},
        EditCase{
            "DelErases", 54, {"ab", "\x7f", "\r"}, "a", kBlock + "ab" + kBlock + kErase + kDone},
        EditCase{"EraseInsideChunk",
                 54,
                 {"ab\bc\r"},
                 "ac",
                 kBlock + "ab" + kBlock + kErase + "c" + kBlock + kDone},
        EditCase{"EraseOnEmptyLineDoesNothing",
                 54,
                 {"\b\x7f", "x\r"},
                 "x",
                 kBlock + "x" + kBlock + kDone},
        EditCase{"PasteLongerThanField",
                 5,
                 {"hello world\r"},
                 "hello",
                 kBlock + "hello" + kBlock + kDone},
        EditCase{"PasteOntoNearlyFullLine",
                 4,
                 {"abc", "defg", "\r"},
                 "abcd",
                 kBlock + "abc" + kBlock + "d" + kBlock + kDone},
        EditCase{"FullLineDropsWithoutEcho",
                 2,
                 {"ab", "c", "\b", "\r"},
                 "a",
                 kBlock + "ab" + kBlock + kErase + kDone},
        EditCase{"CursorKeySequenceDroppedWhole",
                 54,
                 {"a\x1b[Ab\r"},
                 "ab",
                 kBlock + "ab" + kBlock + kDone},
        EditCase{"SequenceSplitInParameters",
                 54,
                 {"a\x1b[1;", "5Cb\r"},
                 "ab",
                 kBlock + "a" + kBlock + "b" + kBlock + kDone},
        EditCase{"SequenceSplitAfterEsc",
                 54,
                 {"x\x1b", "OPy\r"},
                 "xy",
                 kBlock + "x" + kBlock + "y" + kBlock + kDone},
        EditCase{"EscAndOneOtherByte",
                 54,
                 {"\x1b"
                  "cd\r"},
                 "d",
                 kBlock + "d" + kBlock + kDone},
        // The Esc key pressed alone, then typing: the next read is keys, not a sequence's rest.
        EditCase{"LoneEscThenTyping",
                 54,
                 {"\x1b", "hello world\r"},
                 "hello world",
                 kBlock + "hello world" + kBlock + kDone},
        EditCase{"LoneEscThenBracketAndText",
                 54,
                 {"a", "\x1b", "[", "bc\r"},
                 "a[bc",
                 kBlock + "a" + kBlock + "[" + kBlock + "bc" + kBlock + kDone},
        EditCase{"LoneEscInsideASequence",
                 54,
                 {"a\x1b[1;", "\x1b", "5b\r"},
                 "a5b",
                 kBlock + "a" + kBlock + "5b" + kBlock + kDone},
        EditCase{"LoneEscDoesNotSwallowEnter",
                 54,
                 {"ok\x1b", "\r"},
                 "ok",
                 kBlock + "ok" + kBlock + kDone},
        EditCase{"IntermediateSequencesDroppedWhole",
                 54,
                 {"a\x1b(Bb\x1b#", "8c\x1b %Gd\r"},
                 "abcd",
                 kBlock + "ab" + kBlock + "cd" + kBlock + kDone},
        EditCase{"ControlStringsDroppedWhole",
                 54,
                 {"a\x1b]0;title\x07"
                  "b\x1b]8;;http://x\x1b\\c",
                  "\x1bP1$r\x1b",
                  "\\d\x1b_apc\x07"
                  "e\r"},
                 "abcde",
                 kBlock + "abc" + kBlock + "de" + kBlock + kDone},
        EditCase{"ControlStringEndsAtEnterOrAnotherEsc",
                 54,
                 {"a\x1b]unended", "\x1b[Ab\x1b]2;x\rc"},
                 "ab",
                 kBlock + "a" + kBlock + "b" + kBlock + kDone},
        EditCase{"ControlBytesDropped",
                 54,
                 {"a\x01\x14\t\x1a\nb\r"},
                 "ab",
                 kBlock + "ab" + kBlock + kDone},
        EditCase{"HighBytesAndCodesTypedRaw",
                 54,
                 {"\x80\xff`1\r"},
                 "\x80\xff`1",
                 kBlock + "\x80\xff`1" + kBlock + kDone}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

TEST(EditLine, LocalScreenShowsLineWithBlockBlankedOut) {
  TestDoor door;
  door.Connect();
  for (std::string chunk : {"a", "b", "c", "\b", "d", "\r"}) door.link.ArriveAt(1, chunk);
  EXPECT_EQ(EditLine(door.session.input, 54), "abd");
  EXPECT_EQ(door.Row(1).substr(0, 5), "abd  ");
  EXPECT_EQ(door.session.local.screen.Col(), 4);
}

TEST(EditLine, MaximumThirteenKeepsTwelveAfterErase) {
  TestDoor door;
  door.Connect();
  for (int i = 0; i < 16; ++i) door.link.ArriveAt(1 + i, std::string(1, 'a' + i));
  door.link.ArriveAt(20, "\b");
  door.link.ArriveAt(21, "\r");
  EXPECT_EQ(EditLine(door.session.input, 13), "abcdefghijkl");
  EXPECT_EQ(door.RowText(1), "abcdefghijkl");
}

TEST(EditLine, TypeAheadIsDiscarded) {
  TestDoor door;
  door.Connect();
  door.link.Arrive("early\r");
  door.link.ArriveAt(1, "late\r");
  EXPECT_EQ(EditLine(door.session.input, 54), "late");
  EXPECT_EQ(door.link.Flushes(), 1);
}

// The caller answers the prompt the moment it reaches them, before the editor has looked at the
// link: the answer is the line. What they typed before it reached them is dropped.
struct AnswerCase {
  const char* name;
  std::function<void(testing::ScriptedLink&)> script;
};

TEST(EditLine, KeysTypedAfterThePromptReachedTheCallerAreTheLine) {
  const std::string field = "\x1b[1;37;44m" + std::string(55, ' ') + std::string(55, '\b');
  const AnswerCase cases[] = {
      {"answered as soon as the prompt is on the screen",
       [&](testing::ScriptedLink& link) {
         link.Arrive("ahead\r");
         link.ArriveOnceSent(field, "answer\r");
       }},
      {"answered after a caller behind with reading has taken the prompt",
       [](testing::ScriptedLink& link) {
         link.StopReadingUntil(5);
         link.ArriveAt(2, "ahead\r");
         link.ArriveAt(6, "answer\r");
       }},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    TestDoor door;
    door.Connect();
    c.script(door.link);
    PrintColor(door.session.output, "`!You say:");
    InputField(door.session.output, 55);
    std::string line;
    EXPECT_FALSE(door.EndsSession([&] { line = EditLine(door.session.input, 54); }));
    EXPECT_EQ(line, "answer");
  }
}

TEST(EditLine, SysopKeysAreSingleKeysAndExtendedKeysAreIgnored) {
  TestDoor door;
  door.keyboard.PressAt(1, "h");
  door.keyboard.PressAt(2, ScriptedKeyboard::Extended(scan::kLeft));
  door.keyboard.PressAt(3, "\x1b");  // Esc alone: dropped, the next key is not swallowed
  door.keyboard.PressAt(4, "i");
  door.keyboard.PressAt(5, "\x14");  // Ctrl-T starts no chat here
  door.keyboard.PressAt(6, "\x7f");
  door.keyboard.PressAt(7, "o");
  door.keyboard.PressAt(8, "\r");
  EXPECT_EQ(EditLine(door.session.input, 54), "ho");
  EXPECT_EQ(door.session.input.ChatState, 1);
  EXPECT_EQ(door.RowText(1), "ho");
}

TEST(EditLine, LocalKeyTakesTheRoundBeforeCallerBytes) {
  TestDoor door;
  door.Connect();
  door.keyboard.PressAt(1, "x");
  door.link.ArriveAt(1, "y\r");
  EXPECT_EQ(EditLine(door.session.input, 54), "xy");
  EXPECT_EQ(door.link.Sent(), kBlock + "x" + kBlock + "y" + kBlock + kDone);
}

TEST(EditLine, RoundTimesOutAtExactlyTwoMinutes) {
  TestDoor door;
  door.Connect();
  door.link.ArriveAt(119.99, "a");
  door.link.ArriveAt(240.0, "b");  // the new round began at the rounded 120: too late
  EXPECT_TRUE(door.EndsSession([&] { EditLine(door.session.input, 54); }));
  EXPECT_DOUBLE_EQ(door.clock.Now(), 240.0);
  EXPECT_EQ(door.link.Sent(), kBlock + "a" + kBlock);
  EXPECT_EQ(door.link.Closes(), 1);
  EXPECT_LE(door.clock.WaitCount(), 4);  // the wait blocks; it does not spin
}

TEST(EditLine, KeyJustBeforeTheLimitIsTaken) {
  TestDoor door;
  door.keyboard.PressAt(119.99, "\r");
  EXPECT_EQ(EditLine(door.session.input, 54), "");
}

TEST(EditLine, RoundBeganBeforeMidnightDoesNotTimeOutAfterIt) {
  testing::TestDoor door(86400.0 - 60.0);
  door.link.ArriveAt(200, "ok\r");
  EXPECT_EQ(EditLine(door.session.input, 54), "ok");
}

TEST(EditLine, CarrierLostWhileTypingEndsWithoutReturning) {
  TestDoor door;
  door.Connect();
  door.link.ArriveAt(1, "ab");
  door.link.ArriveAt(3, "cd\r");
  door.link.DropCarrierAt(2);
  EXPECT_TRUE(door.EndsSession([&] { EditLine(door.session.input, 54); }));
  EXPECT_EQ(door.link.Sent(), kBlock + "ab" + kBlock);
  EXPECT_DOUBLE_EQ(door.clock.Now(), 2.0);
  EXPECT_EQ(door.link.Closes(), 1);
}

TEST(EditLine, StatusLineTimeRunsWhileWaiting) {
  TestDoor door;
  door.session.local.StatusOn = 1;
  door.StartCountdown(15, 30);
  door.keyboard.PressAt(7.5, "\r");
  EditLine(door.session.input, 54);
  EXPECT_EQ(door.Row(25).substr(54, 9), "15:23    ");
  EXPECT_EQ(door.session.local.screen.Row(), 1);
  EXPECT_LE(door.clock.WaitCount(), 12);
}

}  // namespace
}  // namespace quilltag
