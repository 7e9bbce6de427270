// The caller's link for a UTF-8 terminal: code page 437 out as UTF-8, UTF-8 in as code page 437.
#include "platform/utf8_link.h"

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/testing/scripted_link.h"
#include "platform/testing/virtual_clock.h"

namespace quilltag::testing {
namespace {

class Utf8LinkTest : public ::testing::Test {
 protected:
  void SetUp() override { utf8.SetActive(true); }

  // Every byte the door can read now.
  std::string ReadAll() {
    std::string bytes;
    while (utf8.SerialCharsWaiting() != 0) bytes += static_cast<char>(utf8.SerialReadChar());
    return bytes;
  }

  VirtualClock clock;
  ScriptedLink link{clock};
  Utf8Link utf8{link};
};

TEST_F(Utf8LinkTest, SendsCodePageCharactersAsUtf8AndAsciiUnchanged) {
  utf8.SerialSendString(
      "\x1b[1;36;40m\xb0\xb1\xb2\xdb Caf\x82 \xc9\xcd\xbb\r\n"
      "\x01\x07\x08\x7f\xff_\b");
  EXPECT_EQ(link.Sent(),
            "\x1b[1;36;40m\xe2\x96\x91\xe2\x96\x92\xe2\x96\x93\xe2\x96\x88 Caf\xc3\xa9 "
            "\xe2\x95\x94\xe2\x95\x90\xe2\x95\x97\r\n"
            "\x01\x07\x08\x7f\xc2\xa0_\b");
}

TEST_F(Utf8LinkTest, EveryHighByteGoesOutAndComesBackAsItself) {
  for (int byte = 128; byte < 256; ++byte) {
    link.ClearSent();
    utf8.SerialSendString(std::string(1, static_cast<char>(byte)));
    std::string sent = link.Sent();
    EXPECT_EQ(sent, Cp437ToUtf8(std::string(1, static_cast<char>(byte)))) << byte;
    EXPECT_GE(sent.size(), 2u) << byte;
    // The caller's terminal sends the same character back when it is typed or pasted.
    link.Arrive(sent);
    EXPECT_EQ(ReadAll(), std::string(1, static_cast<char>(byte))) << byte;
  }
}

TEST_F(Utf8LinkTest, SwitchedOffEverythingPassesAsItIs) {
  utf8.SetActive(false);
  utf8.SerialSendString("\xb0\xdb\x82");
  EXPECT_EQ(link.Sent(), "\xb0\xdb\x82");
  link.Arrive("\xc3\xa9\xb0");
  EXPECT_EQ(ReadAll(), "\xc3\xa9\xb0");
}

// /K: a BBS translates what the door sends for its UTF-8 caller, but hands the door the keys as
// typed. The keys are decoded; what is sent passes as it is, in any pieces.
TEST_F(Utf8LinkTest, KeysAloneAreDecodedAndWhatIsSentStaysCodePage437) {
  utf8.SetActive(false);
  utf8.SetKeysActive(true);
  EXPECT_TRUE(utf8.DecodesKeys());
  EXPECT_FALSE(link.Utf8Pieces());
  utf8.SerialSendString("\xb0\xdb Caf\x82\x1b[0m");
  EXPECT_EQ(link.Sent(), "\xb0\xdb Caf\x82\x1b[0m");
  link.Arrive("Caf\xc3\xa9 \xe2\x96\x91\xe2\x82\xac\r");
  EXPECT_EQ(ReadAll(), "Caf\x82 \xb0\r");
  utf8.SetKeysActive(false);
  link.Arrive("\xc3\xa9");
  EXPECT_EQ(ReadAll(), "\xc3\xa9");
}

struct TypedCase {
  const char* name;
  std::string typed;
  std::string read;
};

class Utf8LinkTyped : public Utf8LinkTest, public ::testing::WithParamInterface<TypedCase> {};

TEST_P(Utf8LinkTyped, ReadsCodePageBytes) {
  link.Arrive(GetParam().typed);
  EXPECT_EQ(ReadAll(), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Input, Utf8LinkTyped,
    ::testing::Values(TypedCase{"Ascii", "Hello, wall!\r", "Hello, wall!\r"},
                      TypedCase{"EscapeSequencesAndControls", "\x1b[A\x1b[D\x7f\b\x03\r\n",
                                "\x1b[A\x1b[D\x7f\b\x03\r\n"},
                      TypedCase{"Accents", "Zo\xc3\xab & Ren\xc3\xa9\x65", "Zo\x89 & Ren\x82\x65"},
                      TypedCase{"Blocks", "\xe2\x96\x91\xe2\x96\x93\xe2\x96\x88", "\xb0\xb2\xdb"},
                      // Euro sign, an emoji and a CJK character have no code page 437 form.
                      TypedCase{"UnknownDropped",
                                "a\xe2\x82\xac"
                                "b\xf0\x9f\x98\x80"
                                "c\xe4\xb8\xad",
                                "abc"},
                      // Smiley and left arrow are code page pictures of control bytes 1 and 27.
                      TypedCase{"ControlPicturesDropped", "x\xe2\x98\xbay\xe2\x86\x90z", "xyz"},
                      TypedCase{"MalformedDropped",
                                "\xff"
                                "a\xc3(\xe2\x96"
                                "b\x80",
                                "a(b"},
                      TypedCase{"Aliases", "\xce\xb2\xce\xbc", "\xe1\xe6"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

// /K serves CP437 callers from the same entry: a byte that starts no valid UTF-8 sequence, or a
// sequence that breaks off or is no character, is the CP437 key it is.
class Utf8KeysAloneTyped : public Utf8LinkTest, public ::testing::WithParamInterface<TypedCase> {
 protected:
  void SetUp() override { utf8.SetKeysActive(true); }
};

TEST_P(Utf8KeysAloneTyped, ReadsCodePageBytes) {
  link.Arrive(GetParam().typed);
  EXPECT_EQ(ReadAll(), GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(
    Input, Utf8KeysAloneTyped,
    ::testing::Values(TypedCase{"Utf8Accent", "Ren\xc3\xa9\r", "Ren\x82\r"},
                      TypedCase{"Cp437Accent", "Ren\x82\r", "Ren\x82\r"},
                      TypedCase{"Cp437NoBreakSpace",
                                "a\xff"
                                "b",
                                "a\xff"
                                "b"},
                      TypedCase{"Cp437LeadByteThenAscii", "\xc3(\xe9 x", "\xc3(\xe9 x"},
                      TypedCase{"BrokenOffAfterTwoOfThree",
                                "\xe2\x96"
                                "b",
                                "\xe2\x96"
                                "b"},
                      TypedCase{"LeadByteThenAnotherLead", "\xe9\xc3\xa9", "\xe9\x82"},
                      TypedCase{"OverlongIsTwoKeys", "\xc0\xaf\xe0\x80\xaf",
                                "\xc0\xaf\xe0\x80\xaf"},
                      TypedCase{"SurrogateIsThreeKeys", "\xed\xa0\x80", "\xed\xa0\x80"},
                      TypedCase{"EveryContinuationByte", "\x80\x9b\xbf", "\x80\x9b\xbf"},
                      TypedCase{"Utf8LackingInCp437StillDropped",
                                "a\xe2\x82\xac"
                                "b",
                                "ab"}),
    [](const ::testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

TEST_F(Utf8LinkTest, ACharacterSplitAcrossReadsWaitsUntilItIsWhole) {
  link.ArriveAt(1, "a\xe2");
  link.ArriveAt(2, "\x96");
  link.ArriveAt(3, "\x93\xc3");
  link.ArriveAt(4, "\xa9");
  clock.Advance(1);
  EXPECT_EQ(ReadAll(), "a");
  EXPECT_EQ(utf8.SerialCharsWaiting(), 0);
  clock.Advance(1);
  EXPECT_EQ(utf8.SerialCharsWaiting(), 0);
  EXPECT_FALSE(utf8.HasBufferedInput());
  clock.Advance(1);
  EXPECT_EQ(ReadAll(), "\xb2");
  clock.Advance(1);
  EXPECT_EQ(ReadAll(), "\x82");
}

struct FlushCase {
  const char* label;
  const char* beforeFlush;  // arrives, and is looked at, before the flush
  int waitingBeforeFlush;
  const char* afterFlush;
};

TEST_F(Utf8LinkTest, FlushingInputDropsEverythingTakenInSoFar) {
  const FlushCase cases[] = {
      {"half a character", "\xc3", 0, "\xa9x"},
      {"a decoded character not yet read", "\xc3\xa9", 1, "x"},
  };
  int flushes = 0;
  for (const FlushCase& c : cases) {
    double now = clock.Now();
    link.ArriveAt(now + 1, c.beforeFlush);
    link.ArriveAt(now + 2, c.afterFlush);
    clock.Advance(1);
    EXPECT_EQ(utf8.SerialCharsWaiting(), c.waitingBeforeFlush) << c.label;
    utf8.SerialFlushInput();
    EXPECT_FALSE(utf8.HasBufferedInput()) << c.label;
    clock.Advance(1);
    EXPECT_EQ(ReadAll(), "x") << c.label;
    EXPECT_EQ(link.Flushes(), ++flushes) << c.label;
  }
}

// Type-ahead dropped below is dropped here too: half a character and a decoded one not yet read.
TEST_F(Utf8LinkTest, DroppingTypeAheadDropsWhatWasDecodedToo) {
  link.Arrive("\xc3\xa9\xc3");
  ASSERT_EQ(utf8.SerialCharsWaiting(), 1);
  utf8.DropTypeAhead();
  EXPECT_EQ(link.Flushes(), 1);
  EXPECT_FALSE(utf8.HasBufferedInput());
  link.Arrive("\xa9x");
  EXPECT_EQ(ReadAll(), "x");
}

TEST_F(Utf8LinkTest, ADecodedByteNotYetReadCountsAsBufferedInput) {
  link.Arrive("ab");
  ASSERT_EQ(utf8.SerialCharsWaiting(), 1);
  EXPECT_TRUE(utf8.HasBufferedInput());
  EXPECT_EQ(utf8.SerialReadChar(), 'a');
  EXPECT_EQ(utf8.SerialReadChar(), 'b');
  EXPECT_FALSE(utf8.HasBufferedInput());
  EXPECT_EQ(utf8.SerialReadChar(), 0);
}

}  // namespace
}  // namespace quilltag::testing
