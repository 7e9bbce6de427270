#include "session/program_info.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/wall/wall_test_support.h"

namespace quilltag {
namespace {

struct UnknownCase {
  const char* tail;
  std::vector<std::string> unknown;
};

class UnknownOptionsTest : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(UnknownOptionsTest, NamesWhatTheDoorIgnores) {
  EXPECT_EQ(UnknownOptions(GetParam().tail), GetParam().unknown);
}

INSTANTIATE_TEST_SUITE_P(
    Tails, UnknownOptionsTest,
    ::testing::Values(UnknownCase{"", {}}, UnknownCase{"/N5 /G 4 /a/r/s /u /k /W-1 /P3", {}},
                      UnknownCase{"/n5/g2/AX", {}}, UnknownCase{"/G &HF", {}},
                      UnknownCase{"-N 4", {"-N", "4"}}, UnknownCase{"/N 4 5", {"5"}},
                      UnknownCase{"/X /N2/Q", {"/X", "/Q"}},
                      UnknownCase{"--verbose /A", {"--verbose"}}, UnknownCase{"node4", {"node4"}},
                      UnknownCase{"/", {"/"}}));

// Runs the built door in the current folder with stdout and stderr captured in files; its exit
// status. QUILLTAG_TIME_SCALE shortens the error trap's two-second wait.
int RunDoor(const std::vector<std::string>& args) {
  return testing::RunInChild([&] {
    int out = ::open("stdout.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = ::open("stderr.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int none = ::open("/dev/null", O_RDONLY);
    ::dup2(none, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::setenv("QUILLTAG_TIME_SCALE", "60", 1);
    std::vector<std::string> copies = args;
    std::string program = QUILLTAG_BINARY;
    std::vector<char*> argv{program.data()};
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    return 127;
  });
}

class DoorProgram : public testing::InTempFolder {};

// A session writes the theme catalogue QTW.DAT before anything else; --help and --version must
// answer without one.
TEST_F(DoorProgram, HelpAndVersionAnswerWithoutASession) {
  struct Case {
    std::vector<std::string> args;
    const char* shows;
  };
  for (const Case& c :
       {Case{{"--help"}, "Usage: quilltag"}, Case{{"/N3", "-h"}, "Usage: quilltag"},
        Case{{"--version"}, "quilltag (QuillTag) 1.0b\n"},
        Case{{"--version"}, "License: MIT <https://opensource.org/licenses/MIT>."}}) {
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(RunDoor(c.args), 0);
    EXPECT_NE(ReadFile("stdout.txt").find(c.shows), std::string::npos);
    EXPECT_EQ(ReadFile("stderr.txt"), "");
    EXPECT_FALSE(Exists("QTW.DAT"));
  }
}

TEST_F(DoorProgram, UnknownOptionIsReportedAndTheSessionStillRuns) {
  EXPECT_EQ(RunDoor({"-N", "4", "/S"}), 0);
  std::string err = ReadFile("stderr.txt");
  EXPECT_NE(err.find("unknown option '-N'"), std::string::npos) << err;
  EXPECT_NE(err.find("unknown option '4'"), std::string::npos) << err;
  EXPECT_EQ(err.find("/S"), std::string::npos) << err;
  EXPECT_TRUE(Exists("QTW.DAT"));
}

// A stdio door's standard error is the caller's socket: the unknown options go to the diagnostic
// log, and the caller's first bytes are not about them.
TEST_F(DoorProgram, UnknownOptionOnAStdioDoorsSocketGoesToTheLogInstead) {
  int pair[2] = {-1, -1};
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  int status = testing::RunInChild([&] {
    for (int fd : {0, 1, 2}) ::dup2(pair[1], fd);
    ::setenv("QUILLTAG_TIME_SCALE", "60", 1);
    std::string program = QUILLTAG_BINARY;
    std::string unknown = "--Verbose";
    char* argv[] = {program.data(), unknown.data(), nullptr};
    ::execv(program.c_str(), argv);
    return 127;
  });
  ::close(pair[1]);
  EXPECT_EQ(status, 0);
  std::string received;
  char buffer[4096];
  ssize_t got;
  while ((got = ::recv(pair[0], buffer, sizeof buffer, MSG_DONTWAIT)) > 0) {
    received.append(buffer, static_cast<size_t>(got));
  }
  ::close(pair[0]);
  EXPECT_EQ(received.find("unknown option"), std::string::npos) << received;
  std::string log = ReadFile("QTDIAG.LOG");
  EXPECT_NE(log.find("\": ignoring unknown option '--Verbose' (see 'quilltag --help')\n"),
            std::string::npos)
      << log;
}

}  // namespace
}  // namespace quilltag
