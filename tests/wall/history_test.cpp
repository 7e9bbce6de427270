// The wall's history: every line that stood, kept under the wall's lock with each change, bounded,
// and never losing or doubling a line when a writer is killed between the history and the wall.
#include "store/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/testing/virtual_clock.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_export.h"
#include "store/echo/echo_record.h"
#include "store/echo/message_area.h"
#include "store/echo/moderation_file.h"
#include "store/history_file.h"
#include "store/wall_file.h"
#include "store/wall_store.h"
#include "tests/wall/echo/echo_test_support.h"
#include "tests/wall/wall_test_support.h"

namespace quilltag::testing {
namespace {

// What the store says on the side, kept for the test.
class KeptReport : public StoreReport {
 public:
  void Say(const std::string& key, std::string_view text) override {
    said.push_back(key + ": " + std::string(text));
  }
  std::vector<std::string> said;
};

HistoryLine Line(uint64_t number, int64_t posted, const std::string& sig, const std::string& text) {
  HistoryLine line;
  line.number = number;
  line.posted = posted;
  line.sig = sig;
  line.text = text;
  return line;
}

TEST(HistoryFile, RoundTripsEveryField) {
  History history;
  history.next = 12;
  history.lines = {Line(3, 851418000, "`4Rita", "tab\there, back\\slash, \x1b[2J and \xb0\xdb"),
                   Line(7, -5, "Bob", "removed")};
  history.lines[0].poster = "Rita Q";
  history.lines[1].board = HistoryBoard{"Rita's Place", "21:1/100"};
  history.lines[1].author = "Bob Jones";
  history.lines[1].msgid = "21:1/100 2f83d693";
  history.lines[1].removal = 9;
  history.lines[1].removedAt = 851419000;
  history.step = HistoryStep{
      0x1234, 0xfedcba9876543210ULL, {Line(10, 851420000, "New", "one")}, {{3, 11, 851420001}}, {}};
  History read = DecodeHistory(EncodeHistory(history, 0));
  ASSERT_EQ(read.lines.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const HistoryLine& a = history.lines[i];
    const HistoryLine& b = read.lines[i];
    EXPECT_EQ(b.number, a.number);
    EXPECT_EQ(b.posted, a.posted);
    EXPECT_EQ(b.sig, a.sig);
    EXPECT_EQ(b.text, a.text);
    EXPECT_EQ(b.poster, a.poster);
    EXPECT_EQ(b.board.has_value(), a.board.has_value());
    EXPECT_EQ(b.author, a.author);
    EXPECT_EQ(b.msgid, a.msgid);
    EXPECT_EQ(b.removal, a.removal);
    EXPECT_EQ(b.removedAt, a.removedAt);
  }
  EXPECT_EQ(read.lines[1].board->name, "Rita's Place");
  EXPECT_EQ(read.lines[1].board->address, "21:1/100");
  ASSERT_TRUE(read.step);
  EXPECT_EQ(read.step->before, 0x1234u);
  EXPECT_EQ(read.step->after, 0xfedcba9876543210ULL);
  ASSERT_EQ(read.step->added.size(), 1u);
  EXPECT_EQ(read.step->added[0].text, "one");
  ASSERT_EQ(read.step->marks.size(), 1u);
  EXPECT_EQ(read.step->marks[0].removal, 11u);
  EXPECT_EQ(read.next, 12u);
  // One record a line, whatever the fields hold.
  std::string text = EncodeHistory(history, 0);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 7);
}

TEST(HistoryFile, RecordsAsAPersonMightLeaveThemAreSkippedOrCut) {
  struct Case {
    const char* name;
    std::string record;
    size_t lines;
  };
  const std::string fields = "\tSig\tText\tPoster\t\t\t\t";
  const Case cases[] = {
      {"a good line", "line\t5\t100\t0\t0" + fields, 1},
      {"a number that is no number", "line\tfive\t100\t0\t0" + fields, 0},
      {"number 0", "line\t0\t100\t0\t0" + fields, 0},
      {"a number no door gives", "line\t2000000000000000\t100\t0\t0" + fields, 0},
      {"a number past 64 bits", "line\t99999999999999999999\t100\t0\t0" + fields, 0},
      {"a field missing", "line\t5\t100\t0\t0\tSig\tText\tPoster\t\t\t", 0},
      {"a field too many", "line\t5\t100\t0\t0" + fields + "\tmore", 0},
      {"a broken escape", "line\t5\t100\t0\t0\tSig\\\tText\tPoster\t\t\t\t", 0},
      {"a short hex escape", "line\t5\t100\t0\t0\tSig\\x4\tText\tPoster\t\t\t\t", 0},
      {"an unknown kind", "lines\t5\t100\t0\t0" + fields, 0},
      {"a line ended by CR LF", "line\t5\t100\t0\t0" + fields + "\r", 1},
      {"marks without a step", "mark\t5\t6\t7", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    History read = DecodeHistory("# a comment\n" + c.record + "\n");
    EXPECT_EQ(read.lines.size(), c.lines);
    EXPECT_FALSE(read.step);
  }
  // Fields are cut to what the wall holds; the next number stays above every number read.
  History read = DecodeHistory("next\t3\nline\t900\t100\t950\t0\t" + std::string(20, 'S') + "\t" +
                               std::string(80, 'T') + "\t\t\t\t\t\n");
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_EQ(read.lines[0].sig.size(), kSignatureBytes);
  EXPECT_EQ(read.lines[0].text.size(), kTextBytes);
  EXPECT_EQ(read.next, 951u);
}

TEST(History, ApplyingStepsKeepsTheNewestThousandInTheWallsOrder) {
  History history;
  for (uint64_t n = 1; n <= kHistoryLimit; ++n) {
    history.lines.push_back(Line(n, static_cast<int64_t>(n) * 10, "S", std::to_string(n)));
  }
  HistoryStep step;
  step.added = {Line(2000, 20000, "S", "newest")};
  // A network line posted earlier than the newest ones goes in at its time.
  step.added.push_back(Line(2001, 9995, "S", "late"));
  step.added.back().msgid = "2:1/2 1";
  ApplyStep(history, step);
  ASSERT_EQ(history.lines.size(), kHistoryLimit);
  EXPECT_EQ(history.lines.front().number, 3u);  // the two oldest went
  EXPECT_EQ(history.lines.back().text, "newest");
  EXPECT_EQ(history.lines[history.lines.size() - 2].text, "1000");
  EXPECT_EQ(history.lines[history.lines.size() - 3].text, "late");
}

// Steps appended to the file: each counts once the next begins from its wall; one whose append a
// kill cut short, at any byte, is not read, and the next append goes where it began.
TEST(HistoryFile, AppendedStepsCountByTheNextOneAndACutShortOneIsNotRead) {
  History base;
  base.lines = {Line(1, 100, "S", "one")};
  base.next = 2;
  const std::string whole = EncodeHistory(base, 0);
  HistoryStep counted{10, 20, {Line(2, 200, "S", "two")}, {}, {}};
  HistoryStep dropped{20, 30, {Line(3, 300, "S", "never stood")}, {}, {}};
  HistoryStep last{20, 40, {Line(4, 400, "S", "four")}, {{1, 5, 400}}, {Line(0, 400, "S", "four")}};
  const std::string kept = whole + EncodeAppendedStep(counted) + EncodeAppendedStep(dropped);
  const std::string lastRecords = EncodeAppendedStep(last);
  History read = DecodeHistory(kept + lastRecords);
  EXPECT_EQ(read.appendedSteps, 3u);
  EXPECT_EQ(read.wholeBytes, kept.size() + lastRecords.size());
  ASSERT_EQ(read.lines.size(), 2u);
  EXPECT_EQ(read.lines[1].text, "two");  // "never stood": the next step began from another wall
  ASSERT_TRUE(read.step);
  EXPECT_EQ(read.step->before, 20u);
  EXPECT_EQ(read.step->after, 40u);
  EXPECT_EQ(read.step->marks.size(), 1u);
  ASSERT_EQ(read.step->hooks.size(), 1u);
  EXPECT_EQ(read.step->hooks[0].text, "four");
  EXPECT_EQ(read.next, 6u);
  Settle(read, 40);
  EXPECT_EQ(read.lines.back().text, "four");
  EXPECT_NE(read.lines[0].removal, 0u);
  for (size_t cut = 0; cut < lastRecords.size(); ++cut) {
    SCOPED_TRACE(cut);
    History torn = DecodeHistory(kept + lastRecords.substr(0, cut));
    EXPECT_EQ(torn.wholeBytes, kept.size());
    ASSERT_TRUE(torn.step);
    EXPECT_EQ(torn.step->after, 30u);  // the last whole one waits for its wall
    EXPECT_EQ(torn.lines.size(), 2u);
  }
  // A step whose records were changed after it was written is not read either.
  std::string changed = kept + lastRecords;
  changed[changed.find("four")] = 'F';
  EXPECT_EQ(DecodeHistory(changed).wholeBytes, kept.size());
}

// A store on wall 0 of the current folder, on the virtual clock.
class HistoryStoreTest : public InTempFolder {
 protected:
  WallStore Store() { return WallStore(StoreFolder{}, 0, clock, report); }

  bool Post(const std::string& text, const std::string& sig = "Sig",
            const std::string& poster = "John Smith") {
    clock.Advance(60);
    WallStore store = Store();
    return store.Post({sig, text, poster, 0}).posted;
  }

  History Read() {
    WallStore store = Store();
    HistoryReading reading = store.ReadHistory();
    EXPECT_TRUE(reading.history) << reading.problem;
    return reading.history.value_or(History{});
  }

  std::vector<std::string> Texts(const std::vector<HistoryLine>& lines) {
    std::vector<std::string> texts;
    for (const HistoryLine& line : lines) texts.push_back(line.text);
    return texts;
  }

  std::vector<std::string> WallTexts() {
    WallEntries entries = Store().Load();
    return {entries.text.begin(), entries.text.end()};
  }

  VirtualClock clock;
  KeptReport report;
};

TEST_F(HistoryStoreTest, PostingsStandInTheHistoryWithTheirTimeAndCaller) {
  for (int k = 1; k <= 12; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  History history = Read();
  ASSERT_EQ(history.lines.size(), 12u);
  EXPECT_EQ(history.lines[0].text, "line 1");
  EXPECT_EQ(history.lines[11].text, "line 12");
  EXPECT_EQ(history.lines[11].posted, static_cast<int64_t>(clock.EpochSeconds()));
  EXPECT_EQ(history.lines[11].poster, "John Smith");
  EXPECT_FALSE(history.lines[11].board);
  EXPECT_FALSE(history.step);  // the step of the last posting counts: its wall stands
  // The two that scrolled off are the earlier lines, newest first.
  WallStore store = Store();
  EXPECT_EQ(Texts(store.EarlierLines(store.Load())),
            (std::vector<std::string>{"line 2", "line 1"}));
  EXPECT_TRUE(report.said.empty());
}

// A history that cannot be read keeps the posting and says why in one line naming its file once,
// whether it is too large, no file or not to be opened.
TEST_F(HistoryStoreTest, AnUnreadableHistoryIsNamedOnce) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* why;
  };
  const Case cases[] = {
      {"too large", [] { WriteFile("QTHIST.0", std::string(kHistoryFileCap + 1, 'x')); },
       "history: QTHIST.0: larger than 4 MB: the wall's lines are not kept until it can be read"},
      {"a folder", [] { std::filesystem::create_directory("QTHIST.0"); },
       "history: QTHIST.0: not a regular file (a folder)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("QTHIST.0");
    c.make();
    report.said.clear();
    EXPECT_TRUE(Post("still posted"));
    ASSERT_FALSE(report.said.empty());
    const std::string& said = report.said.front();
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
    size_t named = 0;
    for (size_t at = said.find("QTHIST.0"); at != std::string::npos;
         at = said.find("QTHIST.0", at + 1)) {
      ++named;
    }
    EXPECT_EQ(named, 1u) << said;
  }
}

TEST_F(HistoryStoreTest, ADoorKilledBetweenTheHistoryAndTheWallLosesAndDoublesNothing) {
  ASSERT_TRUE(Post("before"));
  struct Case {
    const char* name;
    std::function<void(WallStore&)> change;
  };
  const Case cases[] = {
      {"a posting",
       [&](WallStore& store) {
         store.Post({"Sig", "killed posting", "Ann", 0});
       }},
      {"a remove", [&](WallStore& store) { store.Remove(10); }},
      {"a clear", [&](WallStore& store) { store.Clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wallBefore = ReadFile("Wall.0");
    const History before = Read();
    WallStore store = Store();
    c.change(store);
    // The kill: the history's step was written, the wall file not yet replaced.
    WriteFile("Wall.0", wallBefore);
    History read = Read();
    EXPECT_EQ(Texts(read.lines), Texts(before.lines));
    EXPECT_EQ(RemovedLines(read).size(), RemovedLines(before).size());
    // The next writer drops the step: only its own line is new.
    ASSERT_TRUE(Post("next writer"));
    std::vector<std::string> expected = Texts(before.lines);
    expected.push_back("next writer");
    EXPECT_EQ(Texts(Read().lines), expected);
    EXPECT_EQ(RemovedLines(Read()).size(), RemovedLines(before).size());
  }
}

TEST_F(HistoryStoreTest, RemoveMarksTheLineAndBringsBackTheLastToScrollOff) {
  for (int k = 1; k <= 12; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  WallStore store = Store();
  RemovedEntry removed = store.Remove(5);  // line 7
  EXPECT_EQ(removed.text, "line 7");
  ASSERT_TRUE(removed.back);
  EXPECT_EQ(removed.back->text, "line 2");
  EXPECT_EQ(WallTexts(),
            (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6", "line 8",
                                      "line 9", "line 10", "line 11", "line 12"}));
  // Again: line 1 comes back, and then there is nothing left to come back.
  EXPECT_EQ(store.Remove(10).back->text, "line 1");
  RemovedEntry third = store.Remove(1);
  EXPECT_FALSE(third.back);
  EXPECT_EQ(WallTexts()[0], "");
  std::vector<HistoryLine> list = RemovedLines(Read());
  EXPECT_EQ(Texts(list), (std::vector<std::string>{"line 1", "line 12", "line 7"}));
  EXPECT_TRUE(Texts(store.EarlierLines(store.Load())).empty());
}

TEST_F(HistoryStoreTest, RestorePutsALineBackWhereItsTimePlacesIt) {
  for (int k = 1; k <= 12; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  WallStore store = Store();
  store.Remove(5);   // line 7; line 2 comes back at the top
  store.Remove(10);  // line 12; line 1 comes back
  // The latest removal first: line 12, then line 7.
  RestoredLine restored = store.Restore(2);
  EXPECT_EQ(restored.line.text, "line 7");
  EXPECT_TRUE(restored.onWall);
  EXPECT_EQ(WallTexts(),
            (std::vector<std::string>{"line 2", "line 3", "line 4", "line 5", "line 6", "line 7",
                                      "line 8", "line 9", "line 10", "line 11"}));
  EXPECT_EQ(Texts(RemovedLines(Read())), (std::vector<std::string>{"line 12"}));
  // Ten newer lines later, line 12 is older than the whole wall: back in the history only.
  for (int k = 13; k <= 22; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  const std::string wall = ReadFile("Wall.0");
  restored = store.Restore(1);
  EXPECT_EQ(restored.line.text, "line 12");
  EXPECT_FALSE(restored.onWall);
  EXPECT_EQ(ReadFile("Wall.0"), wall);
  EXPECT_TRUE(RemovedLines(Read()).empty());
  EXPECT_EQ(Texts(store.EarlierLines(store.Load())).front(), "line 12");
  EXPECT_THROW(store.Restore(1), DoorFailure);
}

TEST_F(HistoryStoreTest, RemoveThenRestoreLeavesAWallOfOneSecondsLinesAsItWas) {
  // Two lines a minute apart, then ten within one second, some of them alike.
  ASSERT_TRUE(Post("early 1"));
  ASSERT_TRUE(Post("early 2"));
  clock.Advance(60);
  for (const char* text : {"a", "b", "c", "d", "same", "e", "same", "f", "g", "h"}) {
    ASSERT_TRUE(Store().Post({"Sig", text, "Ann", 0}).posted);
  }
  const std::vector<std::string> wall = WallTexts();
  for (int k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    WallStore store = Store();
    store.Remove(k);
    RestoredLine restored = store.Restore(1);
    EXPECT_TRUE(restored.onWall);
    EXPECT_EQ(WallTexts(), wall);
    EXPECT_TRUE(RemovedLines(Read()).empty());
  }
  // The history keeps the order the wall shows.
  std::vector<std::string> texts = Texts(Read().lines);
  EXPECT_EQ(std::vector<std::string>(texts.end() - 10, texts.end()), wall);
}

TEST_F(HistoryStoreTest, ClearMarksEveryLineOnTheWall) {
  for (int k = 1; k <= 11; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  WallStore store = Store();
  EXPECT_EQ(store.Clear(), 10);
  std::vector<HistoryLine> removed = RemovedLines(Read());
  ASSERT_EQ(removed.size(), 10u);
  EXPECT_EQ(removed.front().text, "line 11");  // removed together: the newest first
  EXPECT_EQ(Texts(store.EarlierLines(store.Load())), (std::vector<std::string>{"line 1"}));
}

TEST_F(HistoryStoreTest, BlockedAndRemovedLinesNeverShow) {
  History history;
  history.lines = {Line(1, 100, "Ann", "from ann"), Line(2, 200, "Troll", "from the troll"),
                   Line(3, 300, "Spam", "from a blocked board"), Line(4, 400, "Bob", "removed"),
                   Line(5, 500, "Net", "from a good board")};
  history.lines[0].poster = "Ann";
  history.lines[1].poster = "  TROLL ";
  history.lines[2].board = HistoryBoard{"Spam BBS", "2:9/9"};
  history.lines[3].removal = 6;
  history.lines[4].board = HistoryBoard{"Good BBS", "2:1/2"};
  history.next = 7;
  WriteFile("QTHIST.0", EncodeHistory(history, 0));
  WriteFile(kModerationName, "caller\ttroll\nblock\taddress\t2:9/9\n");
  WallStore store = Store();
  EXPECT_EQ(Texts(store.EarlierLines(store.Load())),
            (std::vector<std::string>{"from a good board", "from ann"}));
  // Without the sysop's blocks nothing shows, and the sysop is told once.
  std::filesystem::remove(kModerationName);
  std::filesystem::create_directory(kModerationName);
  EXPECT_TRUE(store.EarlierLines(store.Load()).empty());
  EXPECT_TRUE(store.EarlierLines(store.Load()).empty());
  ASSERT_FALSE(report.said.empty());
  EXPECT_NE(report.said[0].find("QTBLOCK.CFG"), std::string::npos) << report.said[0];
}

TEST_F(HistoryStoreTest, AHistoryThatCannotBeReadIsLeftAloneAndThePostingGoesOn) {
  std::filesystem::create_directory("QTHIST.0");
  ASSERT_TRUE(Post("still posted"));
  EXPECT_EQ(WallTexts()[9], "still posted");
  EXPECT_TRUE(std::filesystem::is_directory("QTHIST.0"));
  ASSERT_FALSE(report.said.empty());
  EXPECT_NE(report.said[0].find("QTHIST.0"), std::string::npos) << report.said[0];
  WallStore store = Store();
  EXPECT_FALSE(store.ReadHistory().history);
  EXPECT_THROW(store.Restore(1), DoorFailure);
}

// Two door folders sharing one wall through a link, as the guides tell: the wall's history and
// flood record are the wall's, beside its file, whichever folder a caller posts from.
TEST_F(HistoryStoreTest, FoldersSharingALinkedWallShareItsHistoryAndFloodRecord) {
  struct Case {
    const char* name;
    const char* target;   // what a/Wall.0 leads to
    const char* history;  // where the history must be
    const char* flood;    // and the flood record
    int wallInB;
  };
  const Case cases[] = {
      {"the same number", "../b/Wall.0", "b/QTHIST.0", "b/QTFLOOD.0", 0},
      {"another number", "../b/Wall.2", "b/QTHIST.2", "b/QTFLOOD.2", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("a");
    std::filesystem::remove_all("b");
    std::filesystem::create_directory("a");
    std::filesystem::create_directory("b");
    std::filesystem::create_symlink(c.target, "a/Wall.0");
    WallStore a(StoreFolder{"a"}, 0, clock, report);
    WallStore b(StoreFolder{"b"}, c.wallInB, clock, report);
    for (int k = 1; k <= 15; ++k) {
      clock.Advance(60);
      WallStore& store = k % 2 == 1 ? a : b;
      ASSERT_TRUE(store.Post({"Sig", "line " + std::to_string(k), "Caller " + std::to_string(k), 0})
                      .posted);
    }
    EXPECT_TRUE(std::filesystem::is_symlink("a/Wall.0"));
    EXPECT_TRUE(std::filesystem::exists(c.history));
    EXPECT_FALSE(std::filesystem::exists("a/QTHIST.0"));
    for (WallStore* store : {&a, &b}) {
      HistoryReading reading = store->ReadHistory();
      ASSERT_TRUE(reading.history) << reading.problem;
      EXPECT_EQ(reading.history->lines.size(), 15u);
    }
    // Removed through one folder, a line of the other comes back, and is listed there.
    RemovedEntry removed = a.Remove(10);
    EXPECT_EQ(removed.text, "line 15");
    ASSERT_TRUE(removed.back);
    EXPECT_EQ(removed.back->text, "line 5");
    ASSERT_EQ(RemovedLines(*b.ReadHistory().history).size(), 1u);
    EXPECT_EQ(b.Restore(1).line.text, "line 15");
    EXPECT_EQ(a.Load().text[9], "line 15");
    // One flood limit for the wall: a caller who posted from one folder waits in the other too.
    ASSERT_TRUE(a.Post({"Sig", "flood", "Flo", 10}).posted);
    EXPECT_TRUE(std::filesystem::exists(c.flood));
    EXPECT_FALSE(std::filesystem::exists("a/QTFLOOD.0"));
    EXPECT_GT(b.SecondsBeforePosting("Flo", 10), 0);
  }
}

// A posting appends its step to the history instead of writing the whole file again; now and then
// the file is written whole, and an append a kill cut short is cut off by the next writer.
TEST_F(HistoryStoreTest, PostingsAppendTheirStepsAndATornAppendIsCutOff) {
  for (int k = 1; k <= 3; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  const std::string file = ReadFile("QTHIST.0");
  EXPECT_EQ(file.find("line\t"), file.rfind("line\t")) << file;  // one line written whole
  EXPECT_NE(file.find("then\t"), std::string::npos);
  // A kill in the middle of the next append, ahead of the wall: half its records on the disk,
  // the wall as before.
  const std::string wall = ReadFile("Wall.0");
  ASSERT_TRUE(Post("line 4"));
  const std::string withFour = ReadFile("QTHIST.0");
  WriteFile("QTHIST.0", withFour.substr(0, file.size() + (withFour.size() - file.size()) / 2));
  WriteFile("Wall.0", wall);
  ASSERT_TRUE(Post("line 5"));
  std::vector<std::string> texts = Texts(Read().lines);
  EXPECT_EQ(texts, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 5"}));
  EXPECT_EQ(ReadFile("QTHIST.0").find("line 4"), std::string::npos);
  for (int k = 6; k <= 150; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  History history = Read();
  ASSERT_EQ(history.lines.size(), 149u);
  EXPECT_EQ(history.lines.back().text, "line 150");
  EXPECT_LE(history.appendedSteps, 64u);
}

// On a shared wall the echomail record's own redo finishes a posting cut short, and the history
// follows it; another writer coming between drops both.
class SharedHistoryTest : public HistoryStoreTest {
 protected:
  void SetUp() override {
    HistoryStoreTest::SetUp();
    std::filesystem::create_directory("area");
    WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nORIGIN Quill Test Board\nWALL 0\n");
  }
};

TEST_F(SharedHistoryTest, AKilledPostingIsInTheHistoryOnceWhenTheTakeInFinishesIt) {
  ASSERT_TRUE(Post("first"));
  const std::string wallBefore = ReadFile("Wall.0");
  ASSERT_TRUE(Post("cut short"));
  WriteFile("Wall.0", wallBefore);  // the kill: QTECHO.DAT and the history written, not the wall
  EXPECT_EQ(Texts(Read().lines), (std::vector<std::string>{"first"}));
  WallStore store = Store();
  store.TakeNetworkPostings();
  EXPECT_EQ(WallTexts()[9], "cut short");
  EXPECT_EQ(Texts(Read().lines), (std::vector<std::string>{"first", "cut short"}));
  ASSERT_TRUE(Post("after"));
  EXPECT_EQ(Texts(Read().lines), (std::vector<std::string>{"first", "cut short", "after"}));
  EXPECT_FALSE(Read().lines[1].msgid.empty());
}

TEST_F(SharedHistoryTest, NetworkLinesStandInTheHistoryWithTheirBoard) {
  NetworkMessage m;
  m.ibol = true;
  m.from = "Rita";
  m.source = "Rita's Place";
  m.text = "Hello from Rita";
  m.date = "24 Dec 96  09:30:00";
  WriteFile(MessagePath("area", 1), m.Bytes());
  WallStore store = Store();
  EXPECT_TRUE(store.TakeNetworkPostings().changed);
  History history = Read();
  ASSERT_EQ(history.lines.size(), 1u);
  const HistoryLine& line = history.lines[0];
  EXPECT_EQ(line.text, "Hello from Rita");
  EXPECT_EQ(line.sig, "Rita");
  ASSERT_TRUE(line.board);
  EXPECT_EQ(line.board->name, "Rita's Place");
  EXPECT_EQ(line.board->address, "2:1/2");
  EXPECT_EQ(line.msgid, "2:1/2 00000001");
  EXPECT_EQ(line.posted, 851419800);  // 09:30 UTC
  // Removed, it is never taken again; restored, it leaves the removed list of QTBLOCK.CFG.
  store.Remove(10);
  EXPECT_TRUE(ReadModeration(StoreFolder{}).IsRemoved("2:1/2 00000001"));
  RestoredLine restored = store.Restore(1);
  EXPECT_TRUE(restored.onWall);
  EXPECT_EQ(WallTexts()[9], "Hello from Rita");
  EXPECT_FALSE(ReadModeration(StoreFolder{}).IsRemoved("2:1/2 00000001"));
  // It keeps its place among the network's lines: the record times it again.
  std::string problem;
  EchoRecord record = ReadEchoRecord(StoreFolder{}, problem);
  ASSERT_FALSE(record.timed.empty());
  EXPECT_EQ(record.timed.back().text, "Hello from Rita");
  EXPECT_EQ(record.timed.back().time, 851419800);
}

// The sysop removes the line that arrived last (the wall is then again what it was before that
// line came): the note QTECHO.DAT keeps of the last step never brings it back, whoever writes next.
TEST_F(SharedHistoryTest, RemovingTheLineThatArrivedLastSticks) {
  struct Case {
    const char* name;
    bool fromNetwork;  // else a caller's posting on the shared wall
    const char* next;  // "take-in", "posting" or "visit"
  };
  const Case cases[] = {
      {"a network line, then a take-in", true, "take-in"},
      {"a network line, then a caller's posting", true, "posting"},
      {"a network line, then a caller's visit", true, "visit"},
      {"a caller's posting, then a take-in", false, "take-in"},
      {"a caller's posting, then a caller's posting", false, "posting"},
  };
  int serial = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* name : {"Wall.0", "QTHIST.0", "QTECHO.DAT", "QTBLOCK.CFG", "QUILLTAG.LOG"}) {
      std::filesystem::remove(name);
    }
    std::filesystem::remove_all("area");
    std::filesystem::create_directory("area");
    // A full wall and one line in the history before it: the remove brings that one back, so the
    // wall is again exactly what it was before the line arrived.
    for (int k = 1; k <= 11; ++k) ASSERT_TRUE(Post("earlier " + std::to_string(k)));
    const std::vector<std::string> before = WallTexts();
    std::string arrived = std::string("spam ") + c.name;
    if (c.fromNetwork) {
      NetworkMessage m;
      m.ibol = true;
      m.from = "Spammer";
      m.text = arrived;
      char hex[16];
      std::snprintf(hex, sizeof hex, "%08x", ++serial);
      m.serial = hex;
      clock.Advance(60);
      // Dated now: the newest line on the wall.
      const auto seconds = static_cast<int64_t>(clock.EpochSeconds()) - 851385600;
      char date[32];
      std::snprintf(date, sizeof date, "24 Dec 96  %02d:%02d:%02d",
                    static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                    static_cast<int>(seconds % 60));
      m.date = date;
      WriteFile(MessagePath("area", static_cast<uint32_t>(serial)), m.Bytes());
      ASSERT_TRUE(Store().TakeNetworkPostings().changed);
    } else {
      ASSERT_TRUE(Post(arrived));
    }
    ASSERT_EQ(WallTexts()[9], arrived);
    WallStore store = Store();
    EXPECT_EQ(store.Remove(10).text, arrived);
    const std::vector<std::string> removedWall = WallTexts();
    ASSERT_EQ(removedWall, before);
    if (std::string(c.next) == "take-in") {
      store.TakeNetworkPostings();
      EXPECT_EQ(WallTexts(), removedWall);
    } else if (std::string(c.next) == "posting") {
      ASSERT_TRUE(Post("next caller"));
      const std::vector<std::string> wall = WallTexts();
      EXPECT_EQ(wall[9], "next caller");
      EXPECT_EQ(std::count(wall.begin(), wall.end(), arrived), 0);
    } else {
      store.Load();
      store.TakeNetworkPostings();  // the door's look at every redraw
      EXPECT_EQ(WallTexts(), removedWall);
    }
    std::vector<HistoryLine> removed = RemovedLines(Read());
    ASSERT_EQ(Texts(removed), (std::vector<std::string>{arrived}));
    // Undo puts it back once.
    EXPECT_TRUE(store.Restore(1).onWall);
    std::vector<std::string> wall = WallTexts();
    EXPECT_EQ(std::count(wall.begin(), wall.end(), arrived), 1);
    store.TakeNetworkPostings();
    wall = WallTexts();
    EXPECT_EQ(std::count(wall.begin(), wall.end(), arrived), 1);
  }
}

// A network line older than every line on the wall (held back at a hub) does not go on the wall,
// which shows the newest ten: it is kept in the history at its time, once, even when it is read
// again after a kill kept QTECHO.DAT from noting it, and no log line or hook is written for it.
TEST_F(SharedHistoryTest, ALateNetworkLineIsKeptInTheHistoryAtItsTime) {
  clock.Advance(3600);  // the wall's lines all come after 09:30, the late line's time
  ASSERT_TRUE(Post("before the late line"));
  NetworkMessage m;
  m.ibol = true;
  m.from = "Rita";
  m.text = "held back at the hub";
  m.date = "24 Dec 96  09:30:00";
  for (int k = 1; k <= 10; ++k) ASSERT_TRUE(Post("line " + std::to_string(k)));
  const std::vector<std::string> wall = WallTexts();
  const std::string log = ReadFile("QUILLTAG.LOG");
  WriteFile(MessagePath("area", 1), m.Bytes());
  const std::string record = ReadFile("QTECHO.DAT");
  for (int pass = 1; pass <= 2; ++pass) {
    SCOPED_TRACE(pass);
    NetworkTake take = Store().TakeNetworkPostings();
    EXPECT_FALSE(take.changed);
    // Read again, the line is one the history already holds: taken once, not counted again.
    EXPECT_EQ(take.late, pass == 1 ? 1u : 0u);
    EXPECT_EQ(WallTexts(), wall);
    std::vector<std::string> texts = Texts(Read().lines);
    ASSERT_EQ(texts.size(), 12u);
    EXPECT_EQ(texts[0], "held back at the hub");  // in its time order: the oldest
    EXPECT_EQ(Read().lines[0].board->address, "2:1/2");
    EXPECT_EQ(ReadFile("QUILLTAG.LOG"), log);
    // The kill: the history was written, QTECHO.DAT not: the line is read again.
    WriteFile("QTECHO.DAT", record);
  }
  WallStore store = Store();
  EXPECT_EQ(Texts(store.EarlierLines(store.Load())),
            (std::vector<std::string>{"before the late line", "held back at the hub"}));
}

// A take-in whose echomail record cannot be written leaves the wall as it is, and the history
// with it: the lines it had noted never stood.
TEST_F(SharedHistoryTest, ATakeInThatCannotKeepItsRecordLeavesTheHistoryAsTheWall) {
  NetworkMessage m;
  m.ibol = true;
  m.from = "Rita";
  m.source = "Rita's Place";
  m.text = "Hello from Rita";
  m.date = "24 Dec 96  09:30:00";
  WriteFile(MessagePath("area", 1), m.Bytes());
  // A folder that is not empty where the record's temporary file goes: the record's replace fails.
  std::filesystem::create_directories("QTECHO.DAT.tmp/in-the-way");
  WallStore store = Store();
  EXPECT_FALSE(store.TakeNetworkPostings().changed);
  EXPECT_NE(WallTexts()[9], "Hello from Rita");
  EXPECT_TRUE(Read().lines.empty());
  std::filesystem::remove_all("QTECHO.DAT.tmp");
  EXPECT_TRUE(store.TakeNetworkPostings().changed);
  EXPECT_EQ(WallTexts()[9], "Hello from Rita");
  EXPECT_EQ(Texts(Read().lines), (std::vector<std::string>{"Hello from Rita"}));
}

}  // namespace
}  // namespace quilltag::testing
