/*
 * Runs the child_helper program from the test program's folder to check ChildProcess. The tests
 * cover the exit status, input sent down a pipe along with awkward arguments, ending a child that
 * would run on, and refusing a program that is not there. Each child is started and, where it
 * reads to the end, fed and has its input closed. It is then waited for with a generous bound.
 */
#include "platform/child_process.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/file_system.h"
#include "platform/process_facts.h"
#include "tests/platform_os/os_temp_folder.h"

namespace quilltag {
namespace {

// The helper program is built beside the test program.
std::string Helper() {
  // The helper shares the test program's folder. A name ending in .exe marks a Windows build,
  // which takes a backslash and the .exe suffix.
  std::string self = ProgramPath();
  std::string folder = FolderOf(self);
  bool windows = self.size() > 4 && self.substr(self.size() - 4) == ".exe";
  return folder + (windows ? "\\" : "/") + "child_helper" + (windows ? ".exe" : "");
}

// Generous: the helper ends at once; the bound only keeps a broken wait from hanging the run.
constexpr double kPatience = 120;

class ChildProcessTest : public testing::InOsTempFolder {};

TEST_F(ChildProcessTest, TheExitStatusComesBack) {
  for (int status : {0, 3, 42}) {
    ChildProcess child;
    std::string reason;
    ASSERT_TRUE(child.Start({Helper(), "exit", std::to_string(status)}, reason)) << reason;
    ASSERT_TRUE(child.WaitForEnd(kPatience));
    EXPECT_FALSE(child.Killed());
    EXPECT_EQ(child.ExitStatus(), status);
  }
}

TEST_F(ChildProcessTest, InputGoesThroughThePipeWithBlanksAndQuotesInTheArguments) {
  const std::string file = In("copy of input.json");
  // Quotes, a trailing backslash, an empty word, backslashes before a quote and a tab must each
  // reach the helper unchanged as a separate argument.
  const std::vector<std::string> words = {"a \"quoted\" word", "ends in\\", "", "\\\\\"",
                                          "tab\there"};
  std::vector<std::string> command = {Helper(), "copy", file};
  command.insert(command.end(), words.begin(), words.end());
  ChildProcess child;
  std::string reason;
  ASSERT_TRUE(child.Start(command, reason)) << reason;
  // Adds 100000 bytes after the JSON line, more than a Linux pipe holds by default, so the write
  // must go on while the child reads.
  std::string json = "{\"line\":\"hello\"}\n" + std::string(100000, 'x');
  ASSERT_TRUE(child.WriteInput(json));
  // The helper reads to the end of its input before writing the file, so without this close it
  // would never end.
  child.CloseInput();
  ASSERT_TRUE(child.WaitForEnd(kPatience));
  EXPECT_EQ(child.ExitStatus(), 0);
  std::ifstream in(file, std::ios::binary);
  std::ostringstream copied;
  copied << in.rdbuf();
  std::string expected;
  for (const std::string& word : words) expected += word + "\n";
  EXPECT_EQ(copied.str(), expected + json);
}

TEST_F(ChildProcessTest, EndAllEndsAProgramThatWouldRunOn) {
  ChildProcess child;
  std::string reason;
  ASSERT_TRUE(child.Start({Helper(), "hold"}, reason)) << reason;
  // A zero wait returns at once, and gives false while the helper still holds.
  EXPECT_FALSE(child.WaitForEnd(0));
  EXPECT_TRUE(child.Running());
  child.EndAll();
  EXPECT_TRUE(child.Ended());
  EXPECT_TRUE(child.Killed());
  EXPECT_FALSE(child.WriteInput("late")) << "nobody reads the input of an ended program";
}

TEST_F(ChildProcessTest, AProgramThatIsNotThereIsNotStarted) {
  ChildProcess child;
  std::string reason;
  bool started = child.Start({In("no-such-program")}, reason);
  if (started) {
    // Where the system can only report the failed start as the child's end (status 127).
    ASSERT_TRUE(child.WaitForEnd(kPatience));
    EXPECT_EQ(child.ExitStatus(), 127);
  } else {
    EXPECT_NE(reason.find("no-such-program"), std::string::npos) << reason;
  }
  ChildProcess nothing;
  EXPECT_FALSE(nothing.Start({}, reason));
}

}  // namespace
}  // namespace quilltag
