// Writers of a wall shared over echomail killed at chosen steps (the kill points every durable file
// step passes, QUILLTAG_KILL_AT), one after the other: whatever the two steps, the wall, the log,
// the history, the echo area and the hook agree on every line once the next writer is through.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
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

}  // namespace
}  // namespace quilltag::testing
