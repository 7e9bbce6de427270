// A door renders the caller's bytes on its local screen only while something may read it (the
// console, /L): whichever way, the caller gets the same bytes, and the screen is right wherever
// it is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "door/startup.h"
#include "door/testing/test_session.h"
#include "platform/screen_watcher.h"
#include "platform/testing/fixed_screen_watcher.h"
#include "platform/testing/scripted_wall_watch.h"
#include "store/wall_file.h"
#include "store/wall_record.h"
#include "tests/support/temp_folder.h"

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

enum class Console { kUnasked, kOn, kHeadless };  // kUnasked: no watcher, the model always kept

struct SessionRecord {
  std::string sent;
  ScreenModel atChange;  // at the prompt once another node has shortened every entry
  ScreenModel atPrompt;  // at the prompt after the caller's own posting
  ScreenModel atEnd;
};

// Plays the rest of the board at chosen virtual times: each cue runs at the door's first wait at
// or after its time.
class Stagehand final : public VirtualSource {
 public:
  explicit Stagehand(VirtualClock& clock) : clock_(clock) { clock.Watch(this); }
  void At(double time, std::function<void()> cue) { cues_.push_back({time, std::move(cue)}); }
  double NextEventTime() const override {
    double next = std::numeric_limits<double>::infinity();
    for (const Cue& cue : cues_) {
      if (!cue.done) next = std::min(next, cue.time);
    }
    return next;
  }
  bool Ready() const override {
    for (Cue& cue : cues_) {
      if (cue.done || cue.time > clock_.Now()) continue;
      cue.done = true;
      cue.run();
    }
    return false;
  }

 private:
  struct Cue {
    double time;
    std::function<void()> run;
    bool done = false;
  };
  VirtualClock& clock_;
  mutable std::vector<Cue> cues_;
};

void ShortenEveryEntry() {
  TestDoor otherNode;
  ChangeWall(otherNode.session, [](WallEntries& entries) {
    for (size_t k = 0; k < kWallEntries; ++k) {
      entries.sig[k] = "S" + std::to_string(k);
      entries.text[k] = "`!short";
    }
  });
}

// One whole session in a fresh door folder: the wall starts full of long entries, another node
// shortens them all at 5 s, the caller posts a line from 8 s and leaves at 20 s.
SessionRecord RunSession(const fs::path& folder, Console console, bool liveWall,
                         bool dropFileMissing) {
  fs::create_directory(folder);
  fs::current_path(folder);
  for (const auto& entry : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
    fs::copy_file(entry.path(), entry.path().filename());
  }
  if (!dropFileMissing) std::ofstream("DROP.TXT") << "Ada Lovelace\r\n1\r\n25\r\n1\r\n2400\r\n";
  std::ofstream("LINKTO.BBS") << "DROP.TXT\r\n01 01 20\r\n02 01 02\r\n03 01 03\r\n"
                                 "04 01 01 1\r\n05 01 05\r\nN81\r\n0\r\n0\r\n0\r\n2\r\n";
  WallEntries longEntries;
  for (size_t k = 0; k < kWallEntries; ++k) {
    longEntries.sig[k] = "LongSignature";
    longEntries.text[k] = "`@" + std::string(48, 'W') + std::to_string(k);
  }
  std::ofstream("Wall.0", std::ios::binary) << EncodeWall(longEntries, "");

  SessionRecord record;
  TestDoor door;
  Stagehand stage(door.clock);
  FixedScreenWatcher watcher(console == Console::kOn);
  if (console != Console::kUnasked) door.session.screenWatcher = &watcher;
  ScriptedWallWatch watch(door.clock);
  door.session.wallWatch = &watch;
  door.session.options.CommandTail = liveWall ? "/L" : "";
  // Another node shortens every entry; under /L the watch reports it.
  stage.At(4, ShortenEveryEntry);
  watch.ChangeAt(5);
  stage.At(7, [&] { record.atChange = door.session.local.screen; });
  door.link.ArriveAt(8, "a");
  door.link.ArriveAt(9, "a line of my own\r");
  door.link.ArriveAt(10, "Me\r");
  stage.At(15, [&] { record.atPrompt = door.session.local.screen; });
  door.link.ArriveAt(20, "x");
  EXPECT_TRUE(door.EndsSession([&] { RunDoor(door.session); }));
  record.sent = door.link.Sent();
  record.atEnd = door.session.local.screen;
  fs::current_path(folder.parent_path());
  return record;
}

// Where two screens differ: the first cell, or the cursor; empty when they are the same.
std::string Difference(const ScreenModel& a, const ScreenModel& b) {
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      if (!(a.At(row, col) == b.At(row, col))) {
        return "row " + std::to_string(row) + " column " + std::to_string(col);
      }
    }
  }
  if (a.Row() != b.Row() || a.Col() != b.Col()) return "the cursor";
  return "";
}

bool RowsBlank(const ScreenModel& screen, int first, int last) {
  for (int row = first; row <= last; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      if (screen.At(row, col).ch != ' ') return false;
    }
  }
  return true;
}

bool ScreenHolds(const ScreenModel& screen, const std::string& text) {
  std::array<char, ScreenModel::kCols> buffer{};
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    if (screen.RowBytes(row, buffer).find(text) != std::string_view::npos) return true;
  }
  return false;
}

struct HeadlessCase {
  const char* name;
  Console console;
  bool liveWall;
  bool dropFileMissing;
  bool screenKept;  // false: nothing the caller was sent is rendered
};

class HeadlessScreenTest : public InTempFolder,
                           public ::testing::WithParamInterface<HeadlessCase> {};

TEST_P(HeadlessScreenTest, TheCallerGetsTheSameBytesAndTheScreenIsRightWhereItIsRead) {
  const HeadlessCase& c = GetParam();
  SessionRecord kept =
      RunSession(Folder() / "kept", Console::kUnasked, c.liveWall, c.dropFileMissing);
  SessionRecord run = RunSession(Folder() / "run", c.console, c.liveWall, c.dropFileMissing);

  EXPECT_EQ(run.sent, kept.sent);
  if (c.dropFileMissing) {
    // The error trap's notice goes onto the screen itself, rendered or not.
    EXPECT_EQ(kept.sent, "");
    std::array<char, ScreenModel::kCols> buffer{};
    EXPECT_EQ(std::string(run.atEnd.RowBytes(1, buffer)).substr(0, 18), "Error Encountered:");
    EXPECT_EQ(Difference(run.atEnd, kept.atEnd), "");
    return;
  }
  ASSERT_NE(kept.sent.find("a line of my own"), std::string::npos);
  // The other node's short entries reach the caller: at once under /L, else with the redraw
  // after the posting.
  ASSERT_NE(kept.sent.find("S9"), std::string::npos);
  ASSERT_FALSE(RowsBlank(kept.atChange, 1, ScreenModel::kScrollRows));
  ASSERT_FALSE(RowsBlank(kept.atPrompt, 1, ScreenModel::kScrollRows));
  if (c.screenKept) {
    EXPECT_EQ(Difference(run.atChange, kept.atChange), "");
    EXPECT_EQ(Difference(run.atPrompt, kept.atPrompt), "");
    EXPECT_EQ(Difference(run.atEnd, kept.atEnd), "");
  } else {
    EXPECT_TRUE(RowsBlank(run.atChange, 1, ScreenModel::kScrollRows));
    EXPECT_TRUE(RowsBlank(run.atPrompt, 1, ScreenModel::kScrollRows));
  }
  // Under /L the short entries were drawn at the prompt, over the long ones (the caller's bytes
  // for what they uncovered come from the kept screen); otherwise the long ones still stand.
  EXPECT_EQ(ScreenHolds(kept.atChange, "short"), c.liveWall);
  EXPECT_EQ(ScreenHolds(kept.atChange, "WWWWWWWW"), !c.liveWall);
  EXPECT_TRUE(ScreenHolds(kept.atPrompt, "short"));
  EXPECT_FALSE(ScreenHolds(kept.atPrompt, "WWWWWWWW"));
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, HeadlessScreenTest,
    ::testing::Values(HeadlessCase{"Headless", Console::kHeadless, false, false, false},
                      HeadlessCase{"Console", Console::kOn, false, false, true},
                      HeadlessCase{"HeadlessLiveWall", Console::kHeadless, true, false, true},
                      HeadlessCase{"ConsoleLiveWall", Console::kOn, true, false, true},
                      HeadlessCase{"HeadlessErrorNotice", Console::kHeadless, false, true, false},
                      HeadlessCase{"ConsoleErrorNotice", Console::kOn, false, true, true}),
    [](const ::testing::TestParamInfo<HeadlessCase>& info) { return info.param.name; });

}  // namespace
}  // namespace quilltag::testing
