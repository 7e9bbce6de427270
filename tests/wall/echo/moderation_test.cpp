// The sysop's blocks, removed lines and daily cap, applied to lines from the network.
#include "store/echo/moderation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>

#include "door/testing/test_session.h"
#include "echo_test_support.h"
#include "session/diagnostic_log.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_import.h"
#include "store/echo/echo_record.h"
#include "store/echo/entry_sources.h"
#include "store/echo/message_area.h"
#include "store/echo/moderation_file.h"
#include "store/wall_file.h"
#include "store/wall_store.h"
#include "tests/wall/wall_test_support.h"

namespace quilltag::testing {
namespace {

constexpr int64_t kDay = 24 * 3600;
constexpr int64_t kNow = 10000 * kDay + 3600;

NetworkPosting Posting(std::string author, std::string source, std::string board,
                       std::string msgid = "2:1/2 00000001") {
  NetworkPosting p;
  p.author = std::move(author);
  p.source = std::move(source);
  p.board = *ParseFtnAddress(board);
  p.msgid = std::move(msgid);
  p.sig = SignatureOfAuthor(p.author);  // as the reader makes it
  p.text = "a line";
  return p;
}

BlockRule Rule(std::string author, std::string source, std::string address = "") {
  BlockRule rule{std::move(author), std::move(source), std::nullopt};
  if (!address.empty()) rule.address = ParseFtnAddress(address);
  return rule;
}

struct VerdictCase {
  const char* name;
  BlockRule rule;
  NetworkPosting posting;
  ModerationVerdict verdict;
};

class ModerateTable : public ::testing::TestWithParam<VerdictCase> {};

TEST_P(ModerateTable, GivesTheVerdict) {
  const VerdictCase& c = GetParam();
  Moderation moderation;
  ASSERT_TRUE(moderation.AddBlock(c.rule));
  moderation.AddRemoved("2:1/2 0000ABCD");
  DailyCounts counts;
  EXPECT_EQ(Moderate(moderation, 20, c.posting, kNow, counts), c.verdict);
}

INSTANTIATE_TEST_SUITE_P(
    Blocks, ModerateTable,
    ::testing::Values(
        VerdictCase{"SourceMatchesWithoutCaseAndBlanks", Rule("", "Spam BBS"),
                    Posting("Anyone", "  spam \t bbs ", "2:1/2"), ModerationVerdict::kBlocked},
        VerdictCase{"OtherSourceIsTaken", Rule("", "Spam BBS"),
                    Posting("Anyone", "Spam BBS 2", "2:1/2"), ModerationVerdict::kTake},
        VerdictCase{"AuthorAtSourceThroughColourCodes", Rule("Remote Rita", "Rita's BBS"),
                    Posting("|12Remote |07`4Rita", "RITA'S BBS", "2:1/2"),
                    ModerationVerdict::kBlocked},
        VerdictCase{"SameAuthorAtAnotherSourceIsTaken", Rule("Remote Rita", "Rita's BBS"),
                    Posting("Remote Rita", "Other BBS", "2:1/2"), ModerationVerdict::kTake},
        VerdictCase{"AnotherAuthorAtTheSourceIsTaken", Rule("Remote Rita", "Rita's BBS"),
                    Posting("Remote Rito", "Rita's BBS", "2:1/2"), ModerationVerdict::kTake},
        VerdictCase{"Address", Rule("", "", "2:999/1"), Posting("Anyone", "Any", "2:999/1"),
                    ModerationVerdict::kBlocked},
        VerdictCase{"NeighbourAddressIsTaken", Rule("", "", "2:999/1"),
                    Posting("Anyone", "Any", "2:999/10"), ModerationVerdict::kTake},
        VerdictCase{"AuthorAtAddress", Rule("Bob", "", "21:1/100"),
                    Posting(" bob ", "Whatever", "21:1/100"), ModerationVerdict::kBlocked},
        VerdictCase{"OtherAuthorAtTheAddressIsTaken", Rule("Bob", "", "21:1/100"),
                    Posting("Bobby", "Whatever", "21:1/100"), ModerationVerdict::kTake},
        VerdictCase{"RemovedLineWhateverItsCase", Rule("", "Spam BBS"),
                    Posting("Anyone", "Fine BBS", "2:1/2", "2:1/2 0000abcd"),
                    ModerationVerdict::kRemoved},
        VerdictCase{"PipeLikeTextThatIsNoCodeStays", Rule("", "BBS |99"),
                    Posting("Anyone", "BBS", "2:1/2"), ModerationVerdict::kTake},
        // The wall shows 13 characters of the author: padding the rest does not dodge a block.
        VerdictCase{"AuthorPaddedPastTheSignatureAsTheWallShowsIt", Rule("Spam Sam", "Spam BBS"),
                    Posting("Spam Sam          X", "Spam BBS", "2:1/2"),
                    ModerationVerdict::kBlocked},
        VerdictCase{"LongBlockedAuthorByWhatItsSignatureShows",
                    Rule("Spam Sam the Great", "Spam BBS"),
                    Posting("Spam Sam the Xyz", "Spam BBS", "2:1/2"), ModerationVerdict::kBlocked},
        // 255 is the code page's blank: it shows as one.
        VerdictCase{"AuthorSpacedWithTheCodePagesBlank", Rule("Spam Sam", "Spam BBS"),
                    Posting("Spam\xffSam", "Spam BBS", "2:1/2"), ModerationVerdict::kBlocked},
        VerdictCase{"SourceSpacedWithTheCodePagesBlank", Rule("", "Spam BBS"),
                    Posting("Anyone",
                            "Spam\xff\xff"
                            "BBS",
                            "2:1/2"),
                    ModerationVerdict::kBlocked},
        VerdictCase{"SourcePaddedPastItsCut", Rule("", std::string(40, 'S')),
                    Posting("Anyone", std::string(40, 'S') + "tail", "2:1/2"),
                    ModerationVerdict::kBlocked},
        VerdictCase{"ScreenAndPackageCodesInTheName", Rule("Spam Sam", "Spam BBS"),
                    Posting("|CLSpam|#4 Sam|24", "Spam BBS", "2:1/2"), ModerationVerdict::kBlocked},
        // Another name at the same board is no match, however its signature starts.
        VerdictCase{"AnotherShownNameIsTaken", Rule("Spam Sam", "Spam BBS"),
                    Posting("Spam Samuel", "Spam BBS", "2:1/2"), ModerationVerdict::kTake}),
    [](const ::testing::TestParamInfo<VerdictCase>& info) { return info.param.name; });

TEST(Moderation, AnAuthorAloneOrAnEmptyRuleIsNoBlock) {
  Moderation moderation;
  EXPECT_FALSE(moderation.AddBlock(Rule("Bob", "")));
  EXPECT_FALSE(moderation.AddBlock(Rule("", "")));
  EXPECT_TRUE(moderation.AddBlock(Rule("Bob", "X")));
  EXPECT_FALSE(moderation.AddBlock(Rule(" BOB", "x ")));  // the same block
  EXPECT_FALSE(moderation.RemoveBlock(Rule("Bob", "Y")));
  EXPECT_TRUE(moderation.RemoveBlock(Rule("bob", "X")));
  EXPECT_TRUE(moderation.Blocks().empty());
}

TEST(Moderation, TheCapCountsEachBoardForOneDayAndSaysSoOnce) {
  Moderation moderation;
  DailyCounts counts;
  NetworkPosting a = Posting("A", "Board A", "2:1/2");
  NetworkPosting b = Posting("B", "Board B", "2:1/3");
  std::vector<ModerationVerdict> seen;
  for (int k = 0; k < 5; ++k) seen.push_back(Moderate(moderation, 3, a, kNow, counts));
  EXPECT_EQ(seen, (std::vector<ModerationVerdict>{
                      ModerationVerdict::kTake, ModerationVerdict::kTake, ModerationVerdict::kTake,
                      ModerationVerdict::kCapReached, ModerationVerdict::kOverCap}));
  EXPECT_EQ(Moderate(moderation, 3, b, kNow, counts), ModerationVerdict::kTake);
  // The last second of the day still counts; the next day starts again.
  int64_t lastSecond = (kNow / kDay + 1) * kDay - 1;
  EXPECT_EQ(Moderate(moderation, 3, a, lastSecond, counts), ModerationVerdict::kOverCap);
  EXPECT_EQ(Moderate(moderation, 3, a, lastSecond + 1, counts), ModerationVerdict::kTake);
  EXPECT_EQ(counts.boards.at("2:1/2"), (BoardCount{1, false}));
  EXPECT_EQ(counts.boards.count("2:1/3"), 0u);
}

// The cap counts the lines a posting takes on the wall: a text wrapped over three entries is
// three lines, taken whole or not at all, and the first refusal closes the board for the day.
TEST(Moderation, ThePostingThatWouldPassTheCapIsRefusedWhole) {
  Moderation moderation;
  DailyCounts counts;
  NetworkPosting single = Posting("A", "Board A", "2:1/2");
  NetworkPosting threeLines = single;
  threeLines.text = std::string(50, 'a') + " " + std::string(50, 'b') + " " + std::string(50, 'c');
  ASSERT_EQ(WallEntriesOf(threeLines).size(), 3u);
  for (int k = 0; k < 17; ++k) {
    ASSERT_EQ(Moderate(moderation, 20, single, kNow, counts), ModerationVerdict::kTake);
  }
  EXPECT_EQ(Moderate(moderation, 20, threeLines, kNow, counts), ModerationVerdict::kTake);
  EXPECT_EQ(counts.boards.at("2:1/2"), (BoardCount{20, false}));
  EXPECT_EQ(Moderate(moderation, 20, single, kNow, counts), ModerationVerdict::kCapReached);

  DailyCounts other;
  for (int k = 0; k < 18; ++k) {
    ASSERT_EQ(Moderate(moderation, 20, single, kNow, other), ModerationVerdict::kTake);
  }
  // 18 + 3 would be 21 lines: refused, and so is a line that would still fit after it.
  EXPECT_EQ(Moderate(moderation, 20, threeLines, kNow, other), ModerationVerdict::kCapReached);
  EXPECT_EQ(Moderate(moderation, 20, single, kNow, other), ModerationVerdict::kOverCap);
  EXPECT_EQ(other.boards.at("2:1/2"), (BoardCount{18, true}));
}

// The cap counts the board's own calendar day, not UTC's: a board east of UTC starts its new day
// at its own midnight.
TEST(Moderation, TheCapCountsTheBoardsOwnDay) {
  Moderation moderation;
  DailyCounts counts;
  NetworkPosting a = Posting("A", "Board A", "2:1/2");
  const int64_t localMidnight = (kNow / kDay + 1) * kDay;
  EXPECT_EQ(Moderate(moderation, 1, a, localMidnight - 1, counts), ModerationVerdict::kTake);
  EXPECT_EQ(Moderate(moderation, 1, a, localMidnight - 1, counts), ModerationVerdict::kCapReached);
  EXPECT_EQ(Moderate(moderation, 1, a, localMidnight, counts), ModerationVerdict::kTake);
  EXPECT_EQ(counts.day, localMidnight / kDay);
}

TEST(Moderation, BlockedLinesDoNotCountAgainstTheCap) {
  Moderation moderation;
  ASSERT_TRUE(moderation.AddBlock(Rule("Spammer", "Board A")));
  DailyCounts counts;
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(Moderate(moderation, 2, Posting("Spammer", "Board A", "2:1/2"), kNow, counts),
              ModerationVerdict::kBlocked);
  }
  EXPECT_EQ(Moderate(moderation, 2, Posting("Rita", "Board A", "2:1/2"), kNow, counts),
            ModerationVerdict::kTake);
}

// A flood of made-up addresses (one line each) fills the day's table; it never keeps a board below
// its cap off the wall, and a board with lines counted is not the one forgotten.
TEST(Moderation, AFloodOfAddressesNeverKeepsABoardOffTheWall) {
  Moderation moderation;
  DailyCounts counts;
  NetworkPosting real = Posting("Rita", "Rita's BBS", "21:1/100");
  for (int k = 0; k < 5; ++k) {
    ASSERT_EQ(Moderate(moderation, 20, real, kNow, counts), ModerationVerdict::kTake);
  }
  for (size_t k = 0; k < 3 * DailyCounts::kBoardLimit; ++k) {
    NetworkPosting p = Posting("A", "B", "2:1/" + std::to_string(k + 1));
    ASSERT_EQ(Moderate(moderation, 20, p, kNow, counts), ModerationVerdict::kTake) << k;
  }
  EXPECT_EQ(counts.boards.size(), DailyCounts::kBoardLimit);
  EXPECT_EQ(Moderate(moderation, 20, Posting("A", "B", "2:2/1"), kNow, counts),
            ModerationVerdict::kTake);
  // The real board kept its count: its cap still holds.
  EXPECT_EQ(counts.boards.at("21:1/100"), (BoardCount{5, false}));
  for (int k = 5; k < 20; ++k) {
    ASSERT_EQ(Moderate(moderation, 20, real, kNow, counts), ModerationVerdict::kTake);
  }
  EXPECT_EQ(Moderate(moderation, 20, real, kNow, counts), ModerationVerdict::kCapReached);
}

TEST(Moderation, RemovedLinesStayBounded) {
  Moderation moderation;
  for (size_t k = 0; k <= Moderation::kRemovedLimit; ++k) {
    moderation.AddRemoved("2:1/2 " + std::to_string(k));
  }
  EXPECT_EQ(moderation.Removed().size(), Moderation::kRemovedLimit);
  EXPECT_FALSE(moderation.IsRemoved("2:1/2 0"));
  EXPECT_TRUE(moderation.IsRemoved("2:1/2 1"));
  EXPECT_TRUE(moderation.IsRemoved("2:1/2 " + std::to_string(Moderation::kRemovedLimit)));
}

TEST(ModerationFile, RulesSurviveTheFileAndHostileLinesAreSkipped) {
  Moderation moderation;
  ASSERT_TRUE(moderation.AddBlock(Rule("Remote Rita", "Rita's BBS")));
  ASSERT_TRUE(moderation.AddBlock(Rule("", "", "21:1/100.5")));
  ASSERT_TRUE(moderation.AddBlock(Rule("Bob", "", "2:1/2")));
  moderation.AddRemoved("2:1/2 0000abcd");
  std::string text = EncodeModeration(moderation);
  text +=
      "block\tauthor\tOnly an author\n"  // no board
      "block\taddress\tnowhere\n"        // no address
      "block\tsource\t\x1b\x07\n"        // nothing left of the name
      "block\tcolour\tred\n"             // unknown field
      "nonsense line\n"
      "removed\n";
  Moderation read = DecodeModeration(text);
  ASSERT_EQ(read.Blocks().size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_TRUE(read.Blocks()[k].SameAs(moderation.Blocks()[k])) << k;
  }
  EXPECT_EQ(read.Blocks()[1].Describe(), "address 21:1/100.5");
  EXPECT_EQ(read.Blocks()[2].Describe(), "author \"Bob\" at address 2:1/2");
  EXPECT_EQ(read.Removed(), std::deque<std::string>{"2:1/2 0000abcd"});
  EXPECT_EQ(EncodeModeration(read), EncodeModeration(moderation));
}

TEST(ModerationFile, CountsSurviveTheFileWithinTheirBounds) {
  DailyCounts counts;
  counts.day = 10000;
  counts.boards = {{"2:1/2", {7, false}}, {"21:1/100", {18, true}}};
  EXPECT_EQ(EncodeDailyCounts(counts), "day 10000\n21:1/100 18 capped\n2:1/2 7\n");
  DailyCounts read = DecodeDailyCounts(EncodeDailyCounts(counts) +
                                       "2:1/3 -4\nnot-an-address 3\n2:1/4 99999999\n2:1/5 3 x\n");
  EXPECT_EQ(read.day, 10000);
  EXPECT_EQ(read.boards, counts.boards);
  // Counts without a day are no counts.
  EXPECT_TRUE(DecodeDailyCounts("2:1/2 7\n").boards.empty());
  // An earlier version marked a board its cap refused by counting one line past the cap.
  DailyCounts old = DecodeDailyCounts("day 10000\n2:1/2 21\n");
  Moderation none;
  EXPECT_EQ(Moderate(none, 20, Posting("A", "B", "2:1/2"), 10000 * kDay, old),
            ModerationVerdict::kOverCap);
}

// QTBLOCK.CFG as a person writes it: blanks or tabs, any case, a byte-order mark, CR LF. A line
// that cannot be read is named with its number and why.
TEST(ModerationFile, HandWrittenLinesAreReadAndTheRestNamed) {
  struct Case {
    const char* name;
    std::string line;
    std::string describes;   // the block read, or empty
    std::string unreadable;  // why the line is not read, or empty
  } cases[] = {
      {"tabs", "block\tauthor\tSpam Sam\tsource\tSam's BBS",
       "author \"Spam Sam\" at source \"Sam's BBS\"", ""},
      {"blanks", "block author Spam Sam source Sam's BBS",
       "author \"Spam Sam\" at source \"Sam's BBS\"", ""},
      {"upper case and runs of blanks", "  BLOCK   Source   Spam  BBS  ", "source \"Spam BBS\"",
       ""},
      {"aligned with several tabs", "Block\t\tAddress\t\t21:1/999", "address 21:1/999", ""},
      {"a name holding a field's word, in quotes", "block source \"Open Source BBS\" author Bob",
       "author \"Bob\" at source \"Open Source BBS\"", ""},
      {"a field's word given twice is part of the name", "block source Open Source BBS",
       "source \"Open Source BBS\"", ""},
      {"an extra field", "block\tsource\tSpam BBS\tcomment", "",
       "the field 'comment' has no value (or one field too many)"},
      {"an author alone", "block author Bob", "", "an author alone blocks nothing"},
      {"not an address", "block address 21:1", "", "'21:1' is not an address like 2:1/1"},
      {"an unknown field", "block\tcolour\tred", "", "'colour' is no field of a block"},
      {"a word where a field belongs", "block Spam BBS", "",
       "expected author, source or address, not 'Spam'"},
      {"an unknown rule", "blokc source Spam BBS", "", "not a rule"},
      {"a name of control bytes only", "block\tsource\t\x1b\x07", "", "source without a value"},
      {"a quote without its end", "block source \"Spam BBS", "", "a double quote without its end"},
      {"removed with an extra field", "removed\t2:1/2 0000abcd\tmore", "",
       "a removed line holds one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ModerationReading reading =
        ReadModerationText("\xEF\xBB\xBF# hand-written\r\n\r\n" + c.line + "\r\n");
    if (c.unreadable.empty()) {
      ASSERT_TRUE(reading.unreadable.empty()) << reading.unreadable[0];
      ASSERT_EQ(reading.moderation.Blocks().size(), 1u);
      EXPECT_EQ(reading.moderation.Blocks()[0].Describe(), c.describes);
    } else {
      ASSERT_EQ(reading.unreadable.size(), 1u);
      EXPECT_TRUE(reading.moderation.Blocks().empty());
      EXPECT_EQ(reading.unreadable[0].rfind("line 3: ", 0), 0u) << reading.unreadable[0];
      EXPECT_NE(reading.unreadable[0].find(c.unreadable), std::string::npos)
          << reading.unreadable[0];
    }
  }
  ModerationReading removed = ReadModerationText("Removed 21:1/100.5 6a5c3f19\n");
  ASSERT_TRUE(removed.unreadable.empty());
  EXPECT_TRUE(removed.moderation.IsRemoved("21:1/100.5 6a5c3f19"));
}

// Garbage in QTBLOCK.CFG is never a file of no blocks: every line of it is named.
TEST(ModerationFile, RandomBytesAreUnreadableLinesNotNoBlocks) {
  std::mt19937 random(7);
  std::string garbage;
  for (int k = 0; k < 5000; ++k) garbage += static_cast<char>(random());
  ModerationReading reading = ReadModerationText(garbage);
  EXPECT_FALSE(reading.unreadable.empty());
  std::string sentence = UnreadableLines(reading.unreadable);
  EXPECT_EQ(sentence.rfind("QTBLOCK.CFG line ", 0), 0u) << sentence;
  EXPECT_LT(sentence.size(), 400u);
  // Every unreadable line is named: with why, by its number, or counted.
  std::vector<std::string> many;
  for (int k = 1; k <= 30; ++k) many.push_back("line " + std::to_string(2 * k) + ": not a rule");
  EXPECT_EQ(UnreadableLines(many),
            "QTBLOCK.CFG line 2: not a rule; line 4: not a rule; line 6: not a rule; also lines "
            "8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40 and 10 more lines");
}

// The import applies the moderation: a door folder sharing wall 0 as 2:1/1.
// QTCAP.DAT that cannot be read, whole or in part, is said (the counts of what it held start again
// from none); a sound or missing one says nothing.
class DailyCountsFileTest : public InTempFolder {};

TEST_F(DailyCountsFileTest, ADamagedFileIsSaid) {
  struct Case {
    const char* name;
    std::string content;  // empty: no file
    const char* problem;  // "" when none
    size_t boards;
  };
  const Case cases[] = {
      {"missing", "", "", 0},
      {"sound", "day 10000\n2:1/2 7\n21:1/100 18 capped\n", "", 2},
      {"CR LF and a blank line", "day 10000\r\n\r\n2:1/2 7\r\n", "", 1},
      {"binary", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18),
       "QTCAP.DAT: 3 lines cannot be read: the daily cap counts the lines they held again from "
       "none",
       0},
      {"one line damaged", "day 10000\n2:1/2 7\n2:1/3 \x01\x02\n21:1/100 18 capped\n",
       "QTCAP.DAT: 1 line cannot be read", 2},
      {"no day", "2:1/2 7\n2:1/3 4\n", "QTCAP.DAT: 2 lines cannot be read", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kDailyCountsName);
    if (!c.content.empty()) WriteFile(kDailyCountsName, c.content);
    std::string problem = "left over";
    DailyCounts counts = ReadDailyCounts(StoreFolder{}, problem);
    EXPECT_EQ(counts.boards.size(), c.boards);
    if (*c.problem == '\0') {
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
  }
}

class ModeratedImportTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    std::filesystem::create_directory("area");
    WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nWALL 0\nDAILYCAP 3\n");
    door.Connect();
    LoadWall(s);
  }

  void Arrive(uint32_t number, const std::string& from, const std::string& board,
              const std::string& serial) {
    NetworkMessage m;
    m.from = from;
    m.text = from + " " + serial;
    m.msgidBoard = m.originBoard = board;
    m.serial = serial;
    WriteFile(MessagePath("area", number), m.Bytes());
  }

  std::vector<std::string> WallTexts() {
    LoadWall(s);
    std::vector<std::string> texts;
    for (const std::string& text : s.wall.WallText) {
      if (text.find_first_not_of(std::string(" \0", 2)) != std::string::npos) texts.push_back(text);
    }
    return texts;
  }

  TestDoor door;
  Session& s = door.session;
};

TEST_F(ModeratedImportTest, BlockedAndCappedLinesNeverStandAndAreCounted) {
  Moderation moderation;
  ASSERT_TRUE(moderation.AddBlock(Rule("Spammer", "The other board")));
  WriteFile(kModerationName, EncodeModeration(moderation));
  Arrive(2, "Spammer", "2:1/2", "00000001");
  for (int k = 2; k <= 6; ++k) Arrive(1 + k, "Rita", "2:1/2", "0000000" + std::to_string(k));
  Arrive(8, "Sam", "2:1/3", "00000007");
  EXPECT_TRUE(TakeNetworkPostings(s));
  // Past the cap go the board's oldest lines: the newest are the ones a wall shows.
  EXPECT_EQ(WallTexts(), (std::vector<std::string>{"Rita 00000004", "Rita 00000005",
                                                   "Rita 00000006", "Sam 00000007"}));
  // One diagnostic line for the board past its cap, however many lines it sent beyond; it is no
  // caller's event, so it names none.
  std::string diag = ReadFile(kDiagnosticLogName);
  EXPECT_NE(diag.find("10:00:00 node 0 Wall.0: echomail: board 2:1/2 (\"The other board\") sent "
                      "more than its 3 lines"),
            std::string::npos)
      << diag;
  EXPECT_EQ(diag.find("sent more than", diag.find("sent more than") + 1), std::string::npos)
      << diag;
  // The counts outlive the session: a later line that day is past the cap as well.
  Arrive(9, "Rita", "2:1/2", "00000009");
  EXPECT_FALSE(TakeNetworkPostings(s));
  EXPECT_EQ(ReadDailyCounts(StoreFolder{}).boards.at("2:1/2"), (BoardCount{3, true}));
  // Capped lines are counted as capped, blocked ones as blocked.
  EchoCounts skipped = DecodeEchoRecord(ReadFile(kEchoRecordName)).counts;
  EXPECT_EQ(skipped.skippedBlocked, 1u);
  EXPECT_EQ(skipped.skippedCapped, 3u);
}

TEST_F(ModeratedImportTest, ARemovedLineIsNotTakenAgainWhenTheRecordIsLost) {
  Arrive(2, "Rita", "2:1/2", "00000001");
  ASSERT_TRUE(TakeNetworkPostings(s));
  Moderation moderation;
  moderation.AddRemoved("2:1/2 00000001");
  WriteFile(kModerationName, EncodeModeration(moderation));
  WriteFile("Wall.0", std::string(800, ' '));
  std::filesystem::remove(kEchoRecordName);
  std::filesystem::remove(kDailyCountsName);
  Arrive(3, "Sam", "2:1/3", "00000002");
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts(), std::vector<std::string>{"Sam 00000002"});
}

// A lost QTECHO.DAT makes the area's messages read anew: the lines taken from them before were
// counted when they came and count no more, and the wall's lines keep their boards.
TEST_F(ModeratedImportTest, ALostRecordCountsNoLineTwiceAgainstTheCap) {
  Arrive(2, "Rita", "2:1/2", "00000001");
  Arrive(3, "Rita", "2:1/2", "00000002");
  ASSERT_TRUE(TakeNetworkPostings(s));
  std::filesystem::remove(kEchoRecordName);
  EXPECT_FALSE(TakeNetworkPostings(s));
  EXPECT_EQ(ReadDailyCounts(StoreFolder{}).boards.at("2:1/2"), (BoardCount{2, false}));
  WallEntries entries = DecodeWall(ReadFile("Wall.0"));
  std::array<std::string, kWallEntries> sources =
      EntrySources(StoreFolder{}, *ReadEchoConfig(StoreFolder{}), entries);
  EXPECT_EQ(sources[8], "The other board, 2:1/2");
  EXPECT_EQ(sources[9], "The other board, 2:1/2");
  // The board's third line of the day is taken; its fourth is past the cap.
  Arrive(4, "Rita", "2:1/2", "00000003");
  Arrive(5, "Rita", "2:1/2", "00000004");
  ASSERT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts(),
            (std::vector<std::string>{"Rita 00000001", "Rita 00000002", "Rita 00000004"}));
  EXPECT_EQ(ReadDailyCounts(StoreFolder{}).boards.at("2:1/2"), (BoardCount{3, true}));
}

// Without the blocks, lines the sysop blocked would stand: nothing is taken, and the diagnostic
// log says why in one sentence, once.
TEST_F(ModeratedImportTest, AnUnreadableModerationFileTakesNothingAndSaysWhy) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::string sentence;
  } cases[] = {
      {"a folder", [] { std::filesystem::create_directory(kModerationName); },
       "echomail: QTBLOCK.CFG: not a regular file (a folder); no line is taken from the network "
       "until QTBLOCK.CFG can be read, so that no blocked line stands"},
      {"a line written wrong",
       [] { WriteFile(kModerationName, "block source Spam BBS\nblock author Spam Sam\n"); },
       "echomail: QTBLOCK.CFG line 2: an author alone blocks nothing: add a source or an address; "
       "no line is taken from the network until QTBLOCK.CFG can be read, so that no blocked line "
       "stands"},
  };
  uint32_t number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(kModerationName);
    std::filesystem::remove(kDiagnosticLogName);
    s.diagnostics.DiagnosedOnce.clear();
    c.breakIt();
    Arrive(number, "Rita", "2:1/2", "0000010" + std::to_string(number));
    EXPECT_NO_THROW(TakeNetworkPostings(s));
    EXPECT_NO_THROW(TakeNetworkPostings(s));
    EXPECT_EQ(WallTexts().size(), static_cast<size_t>(number - 2));
    std::string diag = ReadFile(kDiagnosticLogName);
    EXPECT_EQ(diag.substr(diag.find(": echomail") + 2), c.sentence + "\n");
    // Mended, the line waiting in the area comes onto the wall.
    std::filesystem::remove_all(kModerationName);
    EXPECT_TRUE(TakeNetworkPostings(s));
    EXPECT_EQ(WallTexts().size(), static_cast<size_t>(number - 1));
    ++number;
  }
}

// A clock whose local time runs offsetMinutes ahead of UTC, as a board east of Greenwich has it.
class ClockInZone : public VirtualClock {
 public:
  ClockInZone(double utcSecondsSinceMidnight, int offsetMinutes)
      : VirtualClock(utcSecondsSinceMidnight), offset_(offsetMinutes * 60) {}
  std::string DateText() override { return Text("%m-%d-%Y"); }
  std::string TimeText() override { return Text("%H:%M:%S"); }

 private:
  std::string Text(const char* format) {
    std::time_t local = static_cast<std::time_t>(EpochSeconds()) + offset_;
    std::tm parts{};
    ::gmtime_r(&local, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
  }
  int offset_;
};

// Lines past a cap are said through the store's report, the way the sysop's tool and the door
// pass them on to the diagnostic log.
struct CollectingReport : StoreReport {
  void Say(const std::string&, std::string_view text) override { said.emplace_back(text); }
  std::vector<std::string> said;
};

// At 23:30 UTC a board an hour east of UTC is in its next day: a board its cap refused on the
// day before (UTC's) may send again.
TEST_F(ModeratedImportTest, TheCapCountsTheBoardsOwnDayNotUtcs) {
  ClockInZone clock(23 * 3600 + 1800, 60);
  ASSERT_EQ(clock.DateText() + " " + clock.TimeText(), "12-25-1996 00:30:00");
  const int64_t utcDay = static_cast<int64_t>(clock.EpochSeconds()) / kDay;
  WriteFile(kDailyCountsName, "day " + std::to_string(utcDay) + "\n2:1/2 3 capped\n");
  Arrive(2, "Rita", "2:1/2", "00000001");
  CollectingReport report;
  WallStore store(StoreFolder{}, 0, clock, report);
  EXPECT_TRUE(store.TakeNetworkPostings().changed);
  EXPECT_EQ(WallTexts(), std::vector<std::string>{"Rita 00000001"});
  DailyCounts counts = ReadDailyCounts(StoreFolder{});
  EXPECT_EQ(counts.day, utcDay + 1);
  EXPECT_EQ(counts.boards.at("2:1/2"), (BoardCount{1, false}));
}

// A board's name with controls in it (U+009B, a CSI, in UTF-8) reaches the cap's diagnostic
// line cleaned: no byte of it acts on a terminal showing QTDIAG.LOG.
TEST_F(ModeratedImportTest, TheCapsLineHoldsNoControlOfTheBoard) {
  for (uint32_t k = 0; k < 5; ++k) {
    NetworkMessage m;
    m.ibol = true;
    m.source =
        "Rita\xc2\x9b"
        "2J\x9b"
        "31m";
    m.text = "line " + std::to_string(k);
    m.serial = "0000000" + std::to_string(k);
    WriteFile(MessagePath("area", 2 + k), m.Bytes());
  }
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::string diag = ReadFile(kDiagnosticLogName);
  EXPECT_NE(diag.find("echomail: board 2:1/2 (\"Rita\xc2"
                      "c2Jc31m\") sent more than its 3 lines"),
            std::string::npos)
      << diag;
  for (unsigned char c : diag) {
    EXPECT_TRUE(c == '\n' || (c >= 32 && c != 127 && !(c >= 0x80 && c <= 0x9f)))
        << static_cast<int>(c);
  }
}

// A line the sysop removed, sent again under its MSGID with other words, stays off the wall and is
// counted as skipped; the diagnostic log does not call it taken. A repeat that is taken still is.
TEST_F(ModeratedImportTest, ARemovedLineSentAgainIsNotSaidToBeTaken) {
  Arrive(2, "Spam", "2:1/2", "00000001");
  Arrive(3, "Fine", "2:1/3", "00000001");
  EXPECT_TRUE(TakeNetworkPostings(s));
  {
    CollectingReport report;
    WallStore store(StoreFolder{}, 0, door.clock, report);
    WallEntries entries = store.Load();
    auto spam = std::find(entries.text.begin(), entries.text.end(), "Spam 00000001");
    ASSERT_NE(spam, entries.text.end());
    store.Remove(static_cast<int>(spam - entries.text.begin()) + 1);
  }
  // Both MSGIDs again, each with another line: the removed one skipped, the other taken.
  NetworkMessage again;
  for (const char* board : {"2:1/2", "2:1/3"}) {
    again.from = "Again";
    again.text = std::string("Again from ") + board;
    again.msgidBoard = again.originBoard = board;
    again.serial = "00000001";
    WriteFile(MessagePath("area", board[4] == '2' ? 4 : 5), again.Bytes());
  }
  const size_t blockedBefore = DecodeEchoRecord(ReadFile(kEchoRecordName)).counts.skippedBlocked;
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Again from 2:1/2"), 0);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "Again from 2:1/3"), 1);
  EXPECT_EQ(DecodeEchoRecord(ReadFile(kEchoRecordName)).counts.skippedBlocked, blockedBefore + 1);
  std::string diag = Exists(kDiagnosticLogName) ? ReadFile(kDiagnosticLogName) : "";
  EXPECT_EQ(diag.find("MSGID 2:1/2 00000001 came before"), std::string::npos) << diag;
  EXPECT_NE(diag.find("MSGID 2:1/3 00000001 came before with another line; taken as its own"),
            std::string::npos)
      << diag;
}

// A flood of made-up addresses in one toss, one line each, then a real board's line: it stands,
// and the capped lines are counted as such, not as blocked.
TEST_F(ModeratedImportTest, AFloodOfAddressesNeverSilencesAnotherBoard) {
  uint32_t number = 2;
  for (size_t k = 0; k < DailyCounts::kBoardLimit + 10; ++k) {
    Arrive(number++, "Flood", "2:9/" + std::to_string(k + 1), "00000001");
  }
  TakeNetworkPostings(s);
  NetworkMessage rita;  // posted after the flood
  rita.from = "Rita";
  rita.text = "Rita 00000002";
  rita.msgidBoard = rita.originBoard = "21:1/100";
  rita.serial = "00000002";
  rita.date = "24 Dec 96  09:40:00";
  WriteFile(MessagePath("area", number), rita.Bytes());
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts().back(), "Rita 00000002");
  EXPECT_EQ(DecodeEchoRecord(ReadFile(kEchoRecordName)).counts.skippedBlocked, 0u);
}

}  // namespace
}  // namespace quilltag::testing
