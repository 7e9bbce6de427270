// Writers of a wall shared over echomail killed at chosen steps (the kill points every durable file
// step passes, QUILLTAG_KILL_AT), one after the other: whatever the two steps, the wall, the log,
// the history, the echo area and the hook agree on every line once the next writer is through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/virtual_clock.h"
#include "store/echo/echo_config.h"
#include "store/echo/message_area.h"
#include "store/history.h"
#include "store/hook_config.h"
#include "store/wall_store.h"
#include "tests/wall/echo/echo_test_support.h"
#include "tests/wall/wall_test_support.h"

namespace quilltag::testing {
namespace {

class QuietReport : public StoreReport {
 public:
  void Say(const std::string&, std::string_view) override {}
};

// Where a line stands: on the wall, in the history (removed or not), in the log, as messages in
// the echo area, and how often the hook was told of it.
struct Where {
  int wall = 0, history = 0, removed = 0, log = 0, area = 0, hooks = 0;
};

// A child's end: killed at its step, or through without being killed.
enum class ChildEnd { kKilled, kThrough, kFailed };

class KillStepsTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    // The hook's programs, detached from the writer that starts them, are reaped here: so the test
    // knows when every hook that was started has run.
    ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  }
  void TearDown() override {
    ReapHooks();
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    InTempFolder::TearDown();
  }

  static void ReapHooks() {
    while (::waitpid(-1, nullptr, 0) > 0 || errno == EINTR) {
    }
  }

  // A fresh door folder whose Wall.0 is shared over the echo area "area", with a hook that notes
  // every line it is told of.
  void FreshFolder() {
    ReapHooks();
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(entry.path());
    }
    std::filesystem::create_directory("area");
    WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nORIGIN Quill Test Board\nWALL 0\n");
    WriteFile("hook.sh", "#!/bin/sh\ncat >> hooks.txt\n");
    std::filesystem::permissions("hook.sh", std::filesystem::perms::owner_all);
    WriteFile(kHookConfigName, "COMMAND ./hook.sh\n");
  }

  WallStore Store() { return WallStore(StoreFolder{}, 0, clock, report); }

  void Post(const std::string& text) {
    clock.Advance(60);
    WallStore store = Store();
    store.Post({"Sig", text, "Caller", 0});
  }

  // Runs the change in a child process told to kill itself at the step (none: not at all), with
  // the steps it passed traced into trace.
  ChildEnd RunChild(const std::string& step, const std::string& trace,
                    const std::function<void()>& change) {
    clock.Advance(60);
    pid_t pid = ::fork();
    if (pid == 0) {
      if (!step.empty()) ::setenv("QUILLTAG_KILL_AT", step.c_str(), 1);
      ::setenv("QUILLTAG_KILL_TRACE", trace.c_str(), 1);
      try {
        change();
      } catch (...) {
        ::_exit(2);
      }
      ::_exit(0);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return ChildEnd::kKilled;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ChildEnd::kThrough : ChildEnd::kFailed;
  }

  static std::vector<std::string> Lines(const std::string& name) {
    std::vector<std::string> lines;
    std::ifstream in(name);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The steps a change passes, a step passed again named with its count ("written QTECHO.DAT*2").
  std::vector<std::string> StepsOf(const std::function<void()>& change) {
    std::filesystem::remove("steps.txt");
    EXPECT_EQ(RunChild("", "steps.txt", change), ChildEnd::kThrough);
    std::map<std::string, int> seen;
    std::vector<std::string> steps;
    for (const std::string& step : Lines("steps.txt")) {
      int count = ++seen[step];
      steps.push_back(count == 1 ? step : step + "*" + std::to_string(count));
    }
    return steps;
  }

  static int Count(const std::vector<std::string>& haystack, const std::string& needle) {
    int count = 0;
    for (const std::string& line : haystack) count += line.find(needle) != std::string::npos;
    return count;
  }

  // Where the line of text stands once every writer is through and every hook has run.
  Where Find(const std::string& text) {
    ReapHooks();
    Where where;
    WallStore store = Store();
    HistoryReading reading = store.ReadHistory();
    for (const std::string& entry : reading.wall.text) where.wall += entry == text;
    EXPECT_TRUE(reading.history) << reading.problem;
    if (reading.history) {
      for (const HistoryLine& line : reading.history->lines) {
        if (line.text != text) continue;
        ++(line.removal == 0 ? where.history : where.removed);
      }
    }
    where.log = Count(Lines("QUILLTAG.LOG"), " - " + text + " ");
    for (uint32_t number : ListMessageNumbers("area")) {
      std::string message = ReadFile(MessagePath("area", number));
      where.area += message.find(text) != std::string::npos;
    }
    where.hooks = Count(Lines("hooks.txt"), "\"text\": \"" + text + "\"");
    return where;
  }

  VirtualClock clock;
  QuietReport report;
};

// A line that stands on the wall is in the history, the log and the echo area once, and its hook
// ran once; a line that does not stand is in none of them. A writer killed after its own wall went
// in place, before it started the hook, may leave a line whose hook never ran (never one whose
// hook ran twice): runs that killed a writer there only check that.
void ExpectAgreement(const std::string& text, const Where& where, bool hookMayBeLost) {
  SCOPED_TRACE(text);
  EXPECT_LE(where.wall, 1);
  EXPECT_EQ(where.history, where.wall);
  EXPECT_EQ(where.log, where.wall + where.removed);
  EXPECT_EQ(where.area, where.wall + where.removed);
  if (hookMayBeLost) {
    EXPECT_LE(where.hooks, where.wall + where.removed);
  } else {
    EXPECT_EQ(where.hooks, where.wall + where.removed);
  }
}

TEST_F(KillStepsTest, TwoPostingsKilledAtAnyTwoStepsThenOneThrough) {
  FreshFolder();
  Post("first");
  const std::vector<std::string> steps = StepsOf([&] { Post("traced"); });
  ASSERT_GE(steps.size(), 5u);
  std::vector<std::string> choices = steps;
  choices.push_back("");  // not killed
  int runs = 0;
  for (const std::string& first : choices) {
    for (const std::string& second : choices) {
      SCOPED_TRACE("A killed at \"" + first + "\", B at \"" + second + "\"");
      FreshFolder();
      Post("first");
      bool hookMayBeLost = false;
      for (const auto& [step, text] : {std::pair{first, std::string("posting A")},
                                       std::pair{second, std::string("posting B")}}) {
        std::filesystem::remove("trace.txt");
        ChildEnd end = RunChild(step, "trace.txt", [&, text = text] { Post(text); });
        ASSERT_NE(end, ChildEnd::kFailed);
        if (end == ChildEnd::kKilled && Count(Lines("trace.txt"), "written Wall.0") > 0) {
          hookMayBeLost = true;
        }
      }
      Post("posting C");
      for (const char* text : {"first", "posting A", "posting B", "posting C"}) {
        ExpectAgreement(text, Find(text), hookMayBeLost);
      }
      EXPECT_EQ(Find("posting C").wall, 1);
      ++runs;
      if (HasFailure()) return;
    }
  }
  EXPECT_EQ(runs, static_cast<int>(choices.size() * choices.size()));
}

// Postings, take-ins from the network, remove and restore, each killed at a step drawn from a
// seeded sample (the Nth step it passes; past its last step it is not killed), the next one
// finishing what the kill left: at the end every line stood once or never, everywhere alike.
TEST_F(KillStepsTest, MixedChangesKilledAtSampledStepsAgree) {
  enum class Op { kPost, kTake, kRemove, kRestore };
  struct Step {
    Op op;
    const char* text;  // the posting's or the network line's
  };
  const Step plan[] = {
      {Op::kPost, "local one"}, {Op::kTake, "network one"},
      {Op::kRemove, ""},        {Op::kPost, "local two"},
      {Op::kRestore, ""},       {Op::kTake, "network two"},
      {Op::kRemove, ""},        {Op::kPost, "local three"},
      {Op::kRestore, ""},       {Op::kTake, "network three"},
  };
  std::mt19937 random(20261214);
  constexpr int kRuns = 30;
  for (int run = 0; run < kRuns; ++run) {
    FreshFolder();
    bool hookMayBeLost = false;
    std::string kills;
    uint32_t serial = 0;
    for (const Step& step : plan) {
      std::function<void()> change;
      switch (step.op) {
        case Op::kPost:
          change = [&] { Post(step.text); };
          break;
        case Op::kTake: {
          clock.Advance(60);
          NetworkMessage m;
          m.ibol = true;
          m.from = "Rita";
          m.text = step.text;
          char hex[16];
          std::snprintf(hex, sizeof hex, "%08x", ++serial);
          m.serial = hex;
          const auto seconds = static_cast<int64_t>(clock.EpochSeconds()) - 851385600;
          char date[32];
          std::snprintf(date, sizeof date, "24 Dec 96  %02d:%02d:%02d",
                        static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                        static_cast<int>(seconds % 60));
          m.date = date;
          // After every message there, as a tosser numbers them (the door's exports too).
          std::vector<uint32_t> numbers = ListMessageNumbers("area");
          WriteFile(MessagePath("area", numbers.empty() ? 1 : numbers.back() + 1), m.Bytes());
          change = [&] { Store().TakeNetworkPostings(); };
          break;
        }
        case Op::kRemove:
          change = [&] { Store().Remove(10); };
          break;
        case Op::kRestore:
          // Nothing removed (the remove was killed before it counted): nothing to restore.
          change = [&] {
            if (!RemovedLines(Store().ReadHistory().history.value_or(History{})).empty()) {
              Store().Restore(1);
            }
          };
          break;
      }
      const int killAt = static_cast<int>(random() % 12);  // 0: not killed
      std::filesystem::remove("trace.txt");
      ChildEnd end = RunChild(killAt == 0 ? "" : "#" + std::to_string(killAt), "trace.txt", change);
      ASSERT_NE(end, ChildEnd::kFailed) << kills;
      if (end == ChildEnd::kKilled) {
        std::vector<std::string> trace = Lines("trace.txt");
        kills += " [" + (trace.empty() ? std::string() : trace.back()) + "]";
        if (Count(trace, "written Wall.0") > 0) hookMayBeLost = true;
      } else {
        kills += " []";
      }
    }
    Post("last");
    Store().TakeNetworkPostings();
    SCOPED_TRACE("run " + std::to_string(run) + ", killed at:" + kills);
    for (const Step& step : plan) {
      if (step.op != Op::kPost && step.op != Op::kTake) continue;
      SCOPED_TRACE(step.text);
      Where where = Find(step.text);
      const int stood = where.history + where.removed;
      EXPECT_LE(stood, 1);
      EXPECT_EQ(where.wall, where.history);
      EXPECT_EQ(where.log, stood);
      EXPECT_EQ(where.area, step.op == Op::kPost ? stood : 1);
      if (hookMayBeLost) {
        EXPECT_LE(where.hooks, stood);
      } else {
        EXPECT_EQ(where.hooks, stood);
      }
      // A network line is taken at the latest by the take-in after the kill.
      if (step.op == Op::kTake) {
        EXPECT_EQ(stood, 1);
      }
    }
    if (HasFailure()) return;
  }
}

}  // namespace
}  // namespace quilltag::testing
