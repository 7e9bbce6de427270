// The sysop's blocks, removed lines and daily cap, applied to lines from the network.
#include "store/echo/moderation.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "door/testing/test_session.h"
#include "echo_test_support.h"
#include "session/diagnostic_log.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_import.h"
#include "store/echo/echo_record.h"
#include "store/echo/message_area.h"
#include "store/echo/moderation_file.h"
#include "store/wall_file.h"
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
  p.sig = p.author.substr(0, 13);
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
                    Posting("Anyone", "BBS", "2:1/2"), ModerationVerdict::kTake}),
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
  EXPECT_EQ(counts.lines.at("2:1/2"), 1);
  EXPECT_EQ(counts.lines.count("2:1/3"), 0u);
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

TEST(Moderation, CountsAndRemovedLinesStayBounded) {
  Moderation moderation;
  DailyCounts counts;
  for (size_t k = 0; k < DailyCounts::kBoardLimit; ++k) {
    NetworkPosting p = Posting("A", "B", "2:1/" + std::to_string(k + 1));
    ASSERT_EQ(Moderate(moderation, 20, p, kNow, counts), ModerationVerdict::kTake);
  }
  EXPECT_EQ(Moderate(moderation, 20, Posting("A", "B", "2:2/1"), kNow, counts),
            ModerationVerdict::kOverCap);
  EXPECT_EQ(counts.lines.size(), DailyCounts::kBoardLimit);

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
  counts.lines = {{"2:1/2", 7}, {"21:1/100", 20}};
  DailyCounts read =
      DecodeDailyCounts(EncodeDailyCounts(counts) + "2:1/3 -4\nnot-an-address 3\n2:1/4 99999999\n");
  EXPECT_EQ(read.day, 10000);
  EXPECT_EQ(read.lines, counts.lines);
  // Counts without a day are no counts.
  EXPECT_TRUE(DecodeDailyCounts("2:1/2 7\n").lines.empty());
}

// The import applies the moderation: a door folder sharing wall 0 as 2:1/1.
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
  // One diagnostic line for the board past its cap, however many lines it sent beyond.
  std::string diag = ReadFile(kDiagnosticLogName);
  EXPECT_NE(diag.find("board 2:1/2 (\"The other board\") sent more than its 3 lines"),
            std::string::npos)
      << diag;
  EXPECT_EQ(diag.find("sent more than", diag.find("sent more than") + 1), std::string::npos)
      << diag;
  // The counts outlive the session: a later line that day is past the cap as well.
  Arrive(9, "Rita", "2:1/2", "00000009");
  EXPECT_FALSE(TakeNetworkPostings(s));
  EXPECT_EQ(ReadDailyCounts(StoreFolder{}).lines.at("2:1/2"), 4);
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

// Without the blocks, lines the sysop blocked would stand: the import fails (and says so) instead.
TEST_F(ModeratedImportTest, AnUnreadableModerationFileTakesNothing) {
  std::filesystem::create_directory(kModerationName);
  Arrive(2, "Rita", "2:1/2", "00000001");
  try {
    TakeNetworkPostings(s);
  } catch (const DoorFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find(kModerationName), std::string::npos);
  }
  EXPECT_TRUE(WallTexts().empty());
}

}  // namespace
}  // namespace quilltag::testing
