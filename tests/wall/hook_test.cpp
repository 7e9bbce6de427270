// The sysop's hook: QTHOOK.CFG read as the door reads QTECHO.CFG, the JSON the program reads, and
// the program run by a watcher that leaves the caller no child, no descriptor and no wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testing/virtual_clock.h"
#include "store/echo/echo_config.h"
#include "store/echo/message_area.h"
#include "store/hook_config.h"
#include "store/hook_json.h"
#include "store/hook_queue.h"
#include "store/hook_runner.h"
#include "store/wall_store.h"
#include "tests/support/temp_folder.h"
#include "tests/wall/echo/echo_test_support.h"

namespace quilltag::testing {
namespace {

TEST(HookConfig, KeyValueLinesAsTheSysopWritesThem) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> command;  // empty: refused
    int timeout;
    const char* problem;
  };
  const Case cases[] = {
      {"the program alone", "COMMAND /usr/local/bin/tell\n", {"/usr/local/bin/tell"}, 10, ""},
      {"arguments and a time-out, any case, blanks and tabs",
       "; the hook\n# of the board\n\ncommand  curl\t-sS  https://x/y \r\ntimeout 30\n",
       {"curl", "-sS", "https://x/y"},
       30,
       ""},
      {"a byte-order mark",
       "\xEF\xBB\xBF"
       "COMMAND tell\n",
       {"tell"},
       10,
       ""},
      {"no COMMAND", "TIMEOUT 5\n", {}, 0, "QTHOOK.CFG: no COMMAND line"},
      {"COMMAND without a program", "COMMAND\n", {}, 0, "line 1: COMMAND names no program"},
      {"two COMMANDs", "COMMAND a\nCOMMAND b\n", {}, 0, "line 2: a second COMMAND"},
      {"TIMEOUT 0", "COMMAND a\nTIMEOUT 0\n", {}, 0, "line 2: TIMEOUT must be"},
      {"TIMEOUT too long", "COMMAND a\nTIMEOUT 3601\n", {}, 0, "from 1 to 3600"},
      {"TIMEOUT in words", "COMMAND a\nTIMEOUT ten\n", {}, 0, "line 2: TIMEOUT must be"},
      {"a misspelt key", "COMAND a\n", {}, 0, "line 1: unknown key COMAND"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HookConfigReading reading = ReadHookConfigText(c.text);
    if (c.command.empty()) {
      EXPECT_FALSE(reading.config);
      ASSERT_FALSE(reading.problems.empty());
      EXPECT_NE(reading.problems[0].find(c.problem), std::string::npos) << reading.problems[0];
      continue;
    }
    ASSERT_TRUE(reading.config) << (reading.problems.empty() ? "" : reading.problems[0]);
    EXPECT_EQ(reading.config->command, c.command);
    EXPECT_EQ(reading.config->timeoutSeconds, c.timeout);
  }
}

class HookFolderTest : public InTempFolder {};

TEST_F(HookFolderTest, NoFileNoHookAndAFileThatIsNoFileIsAProblem) {
  EXPECT_FALSE(LookAtHookConfig(StoreFolder{}));
  std::filesystem::create_directory(kHookConfigName);
  std::optional<HookConfigReading> reading = LookAtHookConfig(StoreFolder{});
  ASSERT_TRUE(reading);
  EXPECT_FALSE(reading->config);
  EXPECT_NE(reading->problems.at(0).find("not a regular file"), std::string::npos);
}

TEST(HookJson, TypedAndShownInUtf8WithTheBoard) {
  HookLine local{3, "`4R\x82ta", "Hi `%\"all\"\\ \x1b[2J\xdb`", 851418383, std::nullopt};
  EXPECT_EQ(HookJson(local),
            "{\"wall\": 3, \"signature\": \"`4R\u00e9ta\", "
            "\"text\": \"Hi `%\\\"all\\\"\\\\ \\u001b[2J\u2588`\", "
            "\"signatureShown\": \"R\u00e9ta\", \"textShown\": \"Hi \\\"all\\\"\\\\  [2J\u2588\", "
            "\"posted\": \"1996-12-24T09:06:23Z\", \"board\": null}\n");
  HookLine network{0, "Rita", "Hello", 0, HistoryBoard{"Rita's \"Place\"", "21:1/100"}};
  EXPECT_NE(
      HookJson(network).find("\"posted\": \"1970-01-01T00:00:00Z\", \"board\": {\"name\": \"Rita's "
                             "\\\"Place\\\"\", \"address\": \"21:1/100\"}}"),
      std::string::npos)
      << HookJson(network);
}

TEST(HookJson, ShownAsTheDoorDrawsIt) {
  const std::pair<std::string, std::string> cases[] = {
      {"`4Hi `%there", "Hi there"}, {"abc`", "abc"},         {"`", "`"},     {"x`4", "x"},
      {"tabs\there", "tabs here"},  {"blanks   ", "blanks"}, {"``5x", "5x"}, {"", ""},
  };
  for (const auto& [typed, shown] : cases) {
    SCOPED_TRACE(typed);
    EXPECT_EQ(ShownField(typed), shown);
  }
}

// What the watcher says, appended to a file: it says it in its own process.
class FileReport : public StoreReport {
 public:
  void Say(const std::string& key, std::string_view text) override {
    std::ofstream("report.txt", std::ios::app) << key << ": " << text << "\n";
  }
};

// A clock whose monotonic seconds move half a second at every look once the program has begun
// (it has written hook.pid), in whatever process reads it.
class SteppingClock : public VirtualClock {
 public:
  double MonotonicSeconds() override {
    if (std::filesystem::exists("hook.pid")) looked_ += 0.5;
    return looked_;
  }

 private:
  double looked_ = 0;
};

std::string ReadText(const std::string& name) {
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> TextLines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Waits for the process whose number the text holds to be gone (or a zombie: a program orphaned
// by a kill may take a moment to be reaped by init); false when it still runs after ten seconds.
bool WaitForEnd(const std::string& pidText) {
  if (pidText.empty()) return false;
  const std::string stat = "/proc/" + std::to_string(std::stoi(pidText)) + "/stat";
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(stat);
    std::string state;
    in >> state >> state >> state;
    if (state.empty() || state == "Z") return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class HookRunTest : public InTempFolder {
 protected:
  // Writes an executable script.
  static void Script(const std::string& name, const std::string& body, mode_t mode = 0755) {
    std::ofstream(name) << "#!/bin/sh\n" << body;
    ::chmod(name.c_str(), mode);
  }

  // Waits for the file to be there: the watcher runs on its own.
  static std::string WaitForFile(const std::string& name) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(name); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return ReadText(name);
  }

  // Waits until the watcher has run every queued run and let go of the queue (on a loaded
  // machine 800 runs may take a while: this only bounds a wait that should end).
  static void WaitForWatcher() {
    for (int i = 0; i < 24000; ++i) {
      if (!HookRunsWait(StoreFolder{})) {
        int fd = ::open(kHookWatcherName, O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (free) return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    FAIL() << "the watcher never finished";
  }

  static HookConfig Hook(std::vector<std::string> command, int timeout = 10) {
    HookConfig hook;
    hook.command = std::move(command);
    hook.timeoutSeconds = timeout;
    return hook;
  }

  static HookRun Run(const std::string& json, const std::string& what = "\"Sig\"") {
    return {json, what};
  }

  // Queues the runs and starts a watcher for them, as the store does after a change.
  void Start(const HookConfig& hook, const std::vector<HookRun>& runs, Clock& on) {
    ASSERT_EQ(QueueHookRuns(StoreFolder{}, runs, {}), 0u);
    StartHookWatcher(hook, StoreFolder{}, on, report);
  }
  void Start(const HookConfig& hook, const std::vector<HookRun>& runs) { Start(hook, runs, clock); }

  VirtualClock clock;
  FileReport report;
};

TEST_F(HookRunTest, TheProgramReadsTheJsonAndTheCallerIsLeftNoChildAndNoDescriptor) {
  Script("hook.sh", "cat > got.tmp\nmv got.tmp got.json\nread release < release.fifo\n");
  ASSERT_EQ(::mkfifo("release.fifo", 0600), 0);
  // A descriptor of the caller's (a link): the program and its watcher must not keep it open.
  int link[2];
  ASSERT_EQ(::pipe(link), 0);
  const std::string json = HookJson({0, "Sig", "A line", 851418000, std::nullopt});
  Start(Hook({"./hook.sh"}), {Run(json)});
  // Nothing to reap: the go-between is gone already, the watcher is init's.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_EQ(WaitForFile("got.json"), json);
  // The program still runs (it waits to be released), yet the link's last writer is the caller:
  // closed here, its reader sees the end at once.
  ::close(link[1]);
  pollfd end{link[0], POLLIN, 0};
  ASSERT_EQ(::poll(&end, 1, 10000), 1);
  char byte = 0;
  EXPECT_EQ(::read(link[0], &byte, 1), 0);
  ::close(link[0]);
  std::ofstream("release.fifo") << "go\n";
  WaitForWatcher();
}

TEST_F(HookRunTest, AFailureIsOneLine) {
  struct Case {
    const char* name;
    std::vector<std::string> command;
    const char* said;
  };
  Script("fail.sh", "cat > /dev/null\nexit 3\n");
  Script("killed.sh", "kill -TERM $$\n");
  const Case cases[] = {
      {"a non-zero exit", {"./fail.sh"}, "hook ./fail.sh for \"Sig\": exited with status 3"},
      {"no such program",
       {"./missing.sh", "arg"},
       "hook ./missing.sh for \"Sig\": could not be started: No such file or directory"},
      {"ended by a signal", {"./killed.sh"}, "was ended by signal 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("report.txt");
    Start(Hook(c.command), {Run("{}\n")});
    WaitForWatcher();
    std::string said = ReadText("report.txt");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

// A program named without a slash is looked for along PATH, as a shell would.
TEST_F(HookRunTest, AProgramNamedWithoutASlashIsLookedForOnThePath) {
  struct Case {
    const char* name;
    const char* program;
    const char* said;  // "" when it runs
  };
  std::filesystem::create_directory("bin");
  std::filesystem::create_directory("later");
  Script("bin/quilltag-test-hook", "cat > got.json\n");
  Script("bin/quilltag-test-shadowed", "exit 9\n", 0644);
  Script("later/quilltag-test-shadowed", "cat > got.json\n");
  Script("bin/quilltag-test-unrunnable", "cat > got.json\n", 0644);
  std::filesystem::create_directory("bin/quilltag-test-folder");
  const Case cases[] = {
      {"found", "quilltag-test-hook", ""},
      {"found in a later folder past one not runnable", "quilltag-test-shadowed", ""},
      {"missing", "quilltag-test-missing", "could not be started: No such file or directory"},
      {"not executable", "quilltag-test-unrunnable", "could not be started: Permission denied"},
      {"a folder", "quilltag-test-folder", "could not be started: Permission denied"},
  };
  const char* saved = std::getenv("PATH");
  const std::string savedPath = saved != nullptr ? saved : "/bin:/usr/bin";
  const std::string here = std::filesystem::current_path().string();
  ::setenv("PATH", (here + "/bin:" + here + "/later:" + savedPath).c_str(), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove("report.txt");
    std::filesystem::remove("got.json");
    Start(Hook({c.program}), {Run("{\"n\": 1}\n")});
    WaitForWatcher();
    if (*c.said == '\0') {
      EXPECT_EQ(ReadText("got.json"), "{\"n\": 1}\n");
      EXPECT_FALSE(std::filesystem::exists("report.txt")) << ReadText("report.txt");
    } else {
      EXPECT_FALSE(std::filesystem::exists("got.json"));
      EXPECT_NE(
          ReadText("report.txt").find(std::string("hook ") + c.program + " for \"Sig\": " + c.said),
          std::string::npos)
          << ReadText("report.txt");
    }
  }
  ::setenv("PATH", savedPath.c_str(), 1);
}

TEST_F(HookRunTest, AProgramPastItsTimeIsKilledWithItsChildren) {
  // The time runs on the clock: half a second at each look, so no real time need pass.
  SteppingClock stepping;
  Script("slow.sh",
         "sleep 1000 &\necho $! > child.pid\necho $$ > pid.tmp\nmv pid.tmp hook.pid\n"
         "wait\n");
  Start(Hook({"./slow.sh"}, 2), {Run("{}\n")}, stepping);
  WaitForWatcher();
  std::string said = ReadText("report.txt");
  EXPECT_NE(said.find("did not finish within 2 s and was killed"), std::string::npos) << said;
  for (const char* file : {"hook.pid", "child.pid"}) {
    SCOPED_TRACE(file);
    EXPECT_TRUE(WaitForEnd(ReadText(file)));
  }
}

// What the program leaves running in its process group goes when it ends, also when it ends well.
TEST_F(HookRunTest, WhatAProgramLeavesBehindEndsWithIt) {
  Script("leaves.sh", "cat > /dev/null\nsleep 1000 &\necho $! > c.tmp\nmv c.tmp child.pid\n");
  Start(Hook({"./leaves.sh"}), {Run("{}\n")});
  WaitForWatcher();
  EXPECT_TRUE(WaitForEnd(ReadText("child.pid")));
  EXPECT_FALSE(std::filesystem::exists("report.txt")) << ReadText("report.txt");
}

// The program's input: one that never reads it while the JSON fills the pipe is killed at its
// time-out; one that closes it early is no failure, and the next run goes on.
TEST_F(HookRunTest, APipeThatIsFullOrClosed) {
  SteppingClock stepping;
  const std::string big = "{\"text\": \"" + std::string(1 << 20, 'x') + "\"}\n";
  struct Case {
    const char* name;
    const char* body;
    std::string json;
    const char* said;  // "" when no failure
  };
  const Case cases[] = {
      {"never read, the pipe full", "echo $$ > p.tmp\nmv p.tmp hook.pid\nexec sleep 1000\n", big,
       "hook ./hook.sh for \"Sig\": did not finish within 2 s and was killed"},
      {"closed at once", "exec 0<&-\necho ran >> ran.txt\n", big, ""},
      {"read in part", "head -c 10 > /dev/null\necho ran >> ran.txt\n", big, ""},
      {"closed at once, a small JSON", "exec 0<&-\necho ran >> ran.txt\n", "{}\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const char* file : {"report.txt", "hook.pid", "ran.txt", "next.txt"}) {
      std::filesystem::remove(file);
    }
    Script("hook.sh", c.body);
    Script("next.sh", "cat > next.txt\n");
    // Two runs of one program, then another program's run: a failure stops none of them.
    Start(Hook({"./hook.sh"}, 2), {Run(c.json), Run(c.json)}, stepping);
    WaitForWatcher();
    Start(Hook({"./next.sh"}, 2), {Run("{\"next\": 1}\n")});
    WaitForWatcher();
    EXPECT_EQ(ReadText("next.txt"), "{\"next\": 1}\n");
    const std::string said = ReadText("report.txt");
    if (*c.said == '\0') {
      EXPECT_EQ(said, "");
      EXPECT_EQ(ReadText("ran.txt"), "ran\nran\n");
    } else {
      EXPECT_EQ(TextLines(said).size(), 2u) << said;
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
    }
  }
}

// Runs queued by several changes reach the program one after another, in the order they were
// queued, never two at once.
TEST_F(HookRunTest, RunsGoOneAfterAnotherInTheirOrder) {
  Script("order.sh",
         "mkdir busy 2>/dev/null || echo overlap >> order.txt\n"
         "cat >> order.txt\nrmdir busy\n");
  std::string expected;
  for (int batch = 0; batch < 4; ++batch) {
    std::vector<HookRun> runs;
    for (int k = 0; k < 10; ++k) {
      runs.push_back(Run("{\"n\": " + std::to_string(batch * 10 + k) + "}\n"));
      expected += runs.back().json;
    }
    Start(Hook({"./order.sh"}), runs);
  }
  WaitForWatcher();
  EXPECT_EQ(ReadText("order.txt"), expected);
  EXPECT_FALSE(std::filesystem::exists("report.txt")) << ReadText("report.txt");
}

// A hook that is down fails for every line: 800 failures name five in the hour, the rest are
// counted and said in one line once the hour is over.
TEST_F(HookRunTest, EightHundredFailuresAreAFewLinesAnHour) {
  for (int batch = 0; batch < 8; ++batch) {
    std::vector<HookRun> runs;
    for (int k = 0; k < 100; ++k) {
      runs.push_back(Run("{}\n", "\"Line " + std::to_string(batch * 100 + k) + "\""));
    }
    Start(Hook({"/bin/false"}), runs);
    // Each batch run before the next comes, so that the queue never meets its bound however
    // slowly a loaded machine runs the watcher.
    WaitForWatcher();
  }
  std::vector<std::string> said = TextLines(ReadText("report.txt"));
  ASSERT_EQ(said.size(), 5u) << ReadText("report.txt");
  EXPECT_NE(said[0].find("hook /bin/false for \"Line 0\": exited with status 1"),
            std::string::npos);
  EXPECT_NE(said[4].find("\"Line 4\": exited with status 1 (the hook's further failures until "
                         "1996-12-24T11:00:00Z are counted and said in one line)"),
            std::string::npos)
      << said[4];
  // Within the hour, no more.
  clock.Advance(3599);
  Start(Hook({"/bin/false"}), {Run("{}\n", "\"Within\"")});
  WaitForWatcher();
  EXPECT_EQ(TextLines(ReadText("report.txt")).size(), 5u);
  // The hour over: the count, then the next failure named.
  clock.Advance(1);
  Start(Hook({"/bin/false"}), {Run("{}\n", "\"After\"")});
  WaitForWatcher();
  said = TextLines(ReadText("report.txt"));
  ASSERT_EQ(said.size(), 7u) << ReadText("report.txt");
  EXPECT_NE(said[5].find("hook: 796 more failures of the hook from 1996-12-24T10:00:00Z to "
                         "1996-12-24T11:00:00Z, not named one by one (at most 5 an hour are)"),
            std::string::npos)
      << said[5];
  EXPECT_NE(said[6].find("\"After\": exited with status 1"), std::string::npos) << said[6];
}

// The count of an hour that is over is said by the next watcher even when nothing fails then.
TEST_F(HookRunTest, AnHoursCountIsSaidWhenTheHookWorksAgain) {
  std::vector<HookRun> runs(7, Run("{}\n"));
  Start(Hook({"/bin/false"}), runs);
  WaitForWatcher();
  clock.Advance(7200);
  Start(Hook({"/bin/true"}), {Run("{}\n")});
  WaitForWatcher();
  std::vector<std::string> said = TextLines(ReadText("report.txt"));
  ASSERT_EQ(said.size(), 6u) << ReadText("report.txt");
  EXPECT_NE(said[5].find("hook: 2 more failures of the hook from"), std::string::npos) << said[5];
}

// The queue holds so many runs; the runs that find it full are not queued, and the caller learns
// how many.
TEST_F(HookRunTest, AFullQueueTakesNoMore) {
  std::vector<HookRun> runs;
  for (size_t k = 0; k < kMostWaitingHookRuns - 2; ++k) runs.push_back(Run("{}\n"));
  EXPECT_EQ(QueueHookRuns(StoreFolder{}, runs, {}), 0u);
  EXPECT_EQ(
      QueueHookRuns(
          StoreFolder{},
          {Run("{\"a\": 1}\n"), Run("{\"b\": 2}\n"), Run("{\"c\": 3}\n"), Run("{\"d\": 4}\n")}, {}),
      2u);
  std::vector<HookRun> taken = TakeWaitingHookRuns(StoreFolder{});
  ASSERT_EQ(taken.size(), kMostWaitingHookRuns);
  EXPECT_EQ(taken.back().json, "{\"b\": 2}\n");
  EXPECT_FALSE(HookRunsWait(StoreFolder{}));
  EXPECT_TRUE(TakeWaitingHookRuns(StoreFolder{}).empty());
}

// The store queues a run for every posting that stands, in the order of the postings, and starts
// the watcher once the wall's lock is let go.
TEST_F(HookRunTest, PostingsRunTheHookInTheirOrder) {
  Script("order.sh", "cat >> order.txt\n");
  WriteFile(kHookConfigName, "COMMAND ./order.sh\n");
  for (const char* text : {"first", "second", "third"}) {
    clock.Advance(60);
    WallStore store(StoreFolder{}, 0, clock, report);
    ASSERT_TRUE(store.Post({"Sig", text, "John Smith", 0}).posted);
  }
  WaitForWatcher();
  std::vector<std::string> runs = TextLines(ReadText("order.txt"));
  ASSERT_EQ(runs.size(), 3u) << ReadText("order.txt");
  const char* texts[] = {"\"text\": \"first\"", "\"text\": \"second\"", "\"text\": \"third\""};
  for (size_t k = 0; k < 3; ++k) EXPECT_NE(runs[k].find(texts[k]), std::string::npos) << runs[k];
  EXPECT_FALSE(std::filesystem::exists("report.txt")) << ReadText("report.txt");
}

// A backlog taken in at once (arriving in another order than it was posted) reaches the hook in
// the order it was posted.
TEST_F(HookRunTest, ABacklogTakeInRunsTheHookInPostingOrder) {
  std::filesystem::create_directory("area");
  WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nWALL 0\n");
  Script("order.sh", "cat >> order.txt\n");
  WriteFile(kHookConfigName, "COMMAND ./order.sh\n");
  const int minutes[] = {7, 2, 5, 1, 8, 3, 6, 4};
  for (int k = 0; k < 8; ++k) {
    NetworkMessage m;
    m.text = "m" + std::to_string(minutes[k]);
    m.from = "Sig " + m.text;
    m.date = "24 Dec 96  09:0" + std::to_string(minutes[k]) + ":00";
    m.serial = "0000000" + std::to_string(k + 1);
    WriteFile(MessagePath("area", static_cast<uint32_t>(2 + k)), m.Bytes());
  }
  WallStore store(StoreFolder{}, 0, clock, report);
  ASSERT_TRUE(store.TakeNetworkPostings().changed);
  WaitForWatcher();
  std::vector<std::string> runs = TextLines(ReadText("order.txt"));
  ASSERT_EQ(runs.size(), 8u) << ReadText("order.txt");
  for (size_t k = 0; k < runs.size(); ++k) {
    EXPECT_NE(runs[k].find("\"text\": \"m" + std::to_string(k + 1) + "\""), std::string::npos)
        << runs[k];
  }
}

// A QTHOOK.CFG that cannot be used runs nothing and queues nothing; the posting stands all the
// same, and the store says why.
TEST_F(HookRunTest, APostingWithABrokenConfigStandsAndRunsNothing) {
  struct Case {
    const char* name;
    std::function<void()> make;
    const char* said;
  };
  Script("ran.sh", "cat >> ran.txt\n");
  const Case cases[] = {
      {"a bad TIMEOUT", [] { WriteFile(kHookConfigName, "COMMAND ./ran.sh\nTIMEOUT soon\n"); },
       "hook: QTHOOK.CFG line 2: TIMEOUT must be a number of seconds from 1 to 3600: no hook runs "
       "until this is mended"},
      {"no COMMAND", [] { WriteFile(kHookConfigName, "TIMEOUT 5\n"); },
       "hook: QTHOOK.CFG: no COMMAND line"},
      {"a misspelt key", [] { WriteFile(kHookConfigName, "COMAND ./ran.sh\n"); },
       "hook: QTHOOK.CFG line 1: unknown key COMAND"},
      {"binary garbage",
       [] {
         WriteFile(kHookConfigName, std::string("\x7f"
                                                "ELF\x02\x01\x01\0\0\0",
                                                10));
       },
       "hook: QTHOOK.CFG line 1: unknown key"},
      {"a folder", [] { std::filesystem::create_directory(kHookConfigName); },
       "hook: QTHOOK.CFG: not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(kHookConfigName);
    std::filesystem::remove("report.txt");
    c.make();
    clock.Advance(60);
    WallStore store(StoreFolder{}, 0, clock, report);
    ASSERT_TRUE(store.Post({"Sig", c.name, "John Smith", 0}).posted);
    EXPECT_EQ(store.Load().text[kWallEntries - 1], c.name);
    std::vector<std::string> said = TextLines(ReadText("report.txt"));
    ASSERT_EQ(said.size(), 1u) << ReadText("report.txt");
    EXPECT_NE(said[0].find(c.said), std::string::npos) << said[0];
    EXPECT_FALSE(std::filesystem::exists(kHookQueueName));
    EXPECT_FALSE(std::filesystem::exists("ran.txt"));
  }
}

TEST(HookQueueText, RecordsReadBackAndCutLinesAreLeftOut) {
  const HookRun runs[] = {{"{\"a\": \"\\t\"}\n", "\"Tab\there\" posted x"},
                          {"{}\n", "\"Line\nend\r\""}};
  std::string text;
  for (const HookRun& run : runs) text += HookQueueRecord(run);
  EXPECT_EQ(text, "\"Tab here\" posted x\t{\"a\": \"\\t\"}\n\"Line end \"\t{}\n");
  std::vector<HookRun> read =
      ReadHookQueueText(text + "no tab\n\tnot json\n\"Cut\"\t{\"a\": 1}\n\"Half\"\t{\"a\"");
  ASSERT_EQ(read.size(), 3u);
  EXPECT_EQ(read[0].json, runs[0].json);
  EXPECT_EQ(read[0].what, "\"Tab here\" posted x");
  EXPECT_EQ(read[1].what, "\"Line end \"");
  EXPECT_EQ(read[2].json, "{\"a\": 1}\n");
}

TEST(HookQueueText, TheFailureCountReadsBackOrStartsAfresh) {
  HookFailureCount count{851418000, 5, 795};
  HookFailureCount read = ReadHookFailureCount(HookFailureCountText(count));
  EXPECT_EQ(read.periodStart, 851418000);
  EXPECT_EQ(read.named, 5);
  EXPECT_EQ(read.counted, 795);
  for (const char* damaged : {"", "1 2\n", "1 2 3", "1 -2 3\n", "x 2 3\n", "\x01\x02"}) {
    SCOPED_TRACE(damaged);
    HookFailureCount fresh = ReadHookFailureCount(damaged);
    EXPECT_EQ(fresh.periodStart, 0);
    EXPECT_EQ(fresh.named, 0);
    EXPECT_EQ(fresh.counted, 0);
  }
}

}  // namespace
}  // namespace quilltag::testing
