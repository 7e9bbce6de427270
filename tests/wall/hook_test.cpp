// The sysop's hook: QTHOOK.CFG read as the door reads QTECHO.CFG, the JSON the program reads, and
// the program run by a watcher that leaves the caller no child, no descriptor and no wait.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/testing/virtual_clock.h"
#include "store/hook_config.h"
#include "store/hook_json.h"
#include "store/hook_runner.h"
#include "tests/support/temp_folder.h"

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

class HookRunTest : public InTempFolder {
 protected:
  // Writes an executable script.
  static void Script(const std::string& name, const std::string& body) {
    std::ofstream(name) << "#!/bin/sh\n" << body;
    ::chmod(name.c_str(), 0755);
  }

  // Waits for the file to be there: the watcher runs on its own.
  static std::string WaitForFile(const std::string& name) {
    for (int i = 0; i < 2000 && !std::filesystem::exists(name); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  // The watcher's report once its line is whole: the file is there from the moment the watcher
  // opens it, before the line is written.
  static std::string WaitForReport() {
    std::string said = WaitForFile("report.txt");
    for (int i = 0; i < 500 && said.find('\n') == std::string::npos; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      said = WaitForFile("report.txt");
    }
    return said;
  }

  HookConfig Hook(std::vector<std::string> command, int timeout = 10) {
    HookConfig hook;
    hook.command = std::move(command);
    hook.timeoutSeconds = timeout;
    return hook;
  }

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
  StartHook(Hook({"./hook.sh"}), json, clock, report, "\"Sig\"");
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
    StartHook(Hook(c.command), "{}\n", clock, report, "\"Sig\"");
    std::string said = WaitForReport();
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
}

TEST_F(HookRunTest, AProgramPastItsTimeIsKilledWithItsChildren) {
  // The time runs on the clock: half a second at each look, so no real time need pass.
  SteppingClock stepping;
  Script("slow.sh",
         "sleep 1000 &\necho $! > child.pid\necho $$ > pid.tmp\nmv pid.tmp hook.pid\n"
         "wait\n");
  StartHook(Hook({"./slow.sh"}, 2), "{}\n", stepping, report, "\"Sig\"");
  std::string said = WaitForReport();
  EXPECT_NE(said.find("did not finish within 2 s and was killed"), std::string::npos) << said;
  for (const char* file : {"hook.pid", "child.pid"}) {
    SCOPED_TRACE(file);
    std::string pid = WaitForFile(file);
    ASSERT_FALSE(pid.empty());
    pid_t process = std::stoi(pid);
    // The sleep, orphaned by the kill of its shell, may take a moment to be reaped by init.
    for (int i = 0; i < 500 && ::kill(process, 0) == 0; ++i) {
      std::ifstream stat("/proc/" + pid.substr(0, pid.size() - 1) + "/stat");
      std::string state;
      stat >> state >> state >> state;
      if (state == "Z") break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::ifstream stat("/proc/" + pid.substr(0, pid.size() - 1) + "/stat");
    std::string state;
    stat >> state >> state >> state;
    EXPECT_TRUE(state.empty() || state == "Z") << "still running: " << state;
  }
}

}  // namespace
}  // namespace quilltag::testing
