/*
 * Tests the door's diagnostic log. A line is built from the session's time, node, wall file and
 * caller's name plus the message, with control bytes replaced and its length bounded. AppendCapped
 * keeps a file under a byte cap by dropping whole oldest lines, and the tests press it with
 * several processes appending at once and with writes cut short by a file-size limit. Reading an
 * oversized log returns only its newest whole lines. Other tests follow where a line goes when the
 * log's name is not a regular file or standard error reaches the caller, and check that each way a
 * session ends writes exactly one reason line, or none when the caller leaves.
 */
#include "session/diagnostic_log.h"

#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/linux/linux_serial_kit.h"
#include "session/error_trap.h"
#include "term/key_input.h"
#include "term/status_line.h"
#include "tests/wall/wall_test_support.h"

namespace quilltag {
namespace {

// Splits content into lines without their line feeds and fails the test when the last line has
// none, because the log must only ever hold whole lines; "abc\nde" fails and returns just "abc".
std::vector<std::string> Lines(const std::string& content) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    EXPECT_NE(end, std::string::npos) << "every line ends with a line feed";
    if (end == std::string::npos) break;
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// Each test in its own folder, where the diagnostic log is written.
class DiagnosticLog : public testing::InTempFolder {};

TEST(DiagnosticLine, NamesTheSessionAndKeepsControlBytesOut) {
  testing::TestDoor door;
  door.session.options.NodeNumber = 3;
  door.session.options.WallFileName = "Wall.2";
  door.session.caller.UserName = "Eve\x1b]0;owned\x07 Smith";
  // The test clock reads 12-24-1996 10:00:00; ESC and BEL in the name each become a space and the
  // message's CR LF two spaces, so the entry stays on one line of the log.
  std::string line =
      DiagnosticLine(door.session.diagnostics, "failed step \"Unknown.\": Wall.2:\r\nNo space");
  EXPECT_EQ(line,
            "12-24-1996 10:00:00 node 3 Wall.2 \"Eve ]0;owned  Smith\": failed step "
            "\"Unknown.\": Wall.2:  No space");
  door.session.caller.UserName = std::string(5000, 'N');
  // A 5000-byte name with a 100000-byte message still gives a line under 1000 bytes, so both are
  // cut short.
  EXPECT_LT(DiagnosticLine(door.session.diagnostics, std::string(100000, 'e')).size(), 1000u);
}

TEST_F(DiagnosticLog, NeverPassesTheCapAndDropsTheOldestLinesFirst) {
  constexpr size_t kCap = 1000;
  // Lines run from "event 0" to "event 199" followed by up to 36 dots, so after a few dozen
  // appends every new line forces the oldest out of the 1000-byte cap.
  for (int k = 0; k < 200; ++k) {
    std::string line = "event " + std::to_string(k) + std::string(static_cast<size_t>(k % 37), '.');
    ASSERT_TRUE(AppendCapped("TEST.LOG", line + "\n", kCap));
    std::string content = ReadFile("TEST.LOG");
    ASSERT_LE(content.size(), kCap) << "after line " << k;
    std::vector<std::string> lines = Lines(content);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), line);
    // Whole lines of consecutive events, the newest kept.
    int first = std::stoi(lines.front().substr(6));
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].substr(0, lines[i].find('.')),
                "event " + std::to_string(first + static_cast<int>(i)));
    }
    // After all 200 lines more than ten remain, so trimming keeps a good part of the cap rather
    // than emptying the file.
    if (k == 199) {
      EXPECT_GT(lines.size(), 10u);
    }
  }
}

// Six child processes append 150 lines each to one file under a 4096-byte cap; every surviving
// line must be whole and each node's lines in rising order, which fails if two appends interleave
// or a rewrite keeps an older line after losing a newer one.
TEST_F(DiagnosticLog, NodesAppendingAtOnceLeaveOnlyWholeLinesWithinTheCap) {
  constexpr size_t kCap = 4096;
  constexpr int kNodes = 6;
  constexpr int kLinesEach = 150;
  std::vector<pid_t> nodes;
  for (int node = 0; node < kNodes; ++node) {
    nodes.push_back(testing::StartChild([node] {
      for (int k = 0; k < kLinesEach; ++k) {
        std::string line = "node " + std::to_string(node) + " line " + std::to_string(k) + " " +
                           std::string(static_cast<size_t>(20 + k % 50), '=') + "|\n";
        if (!AppendCapped("TEST.LOG", line, kCap)) return 1;
      }
      return 0;
    }));
  }
  for (pid_t node : nodes) EXPECT_EQ(testing::WaitForChild(node), 0);
  std::string content = ReadFile("TEST.LOG");
  EXPECT_LE(content.size(), kCap);
  std::vector<std::string> lines = Lines(content);
  ASSERT_GT(lines.size(), 10u);
  std::vector<int> lastOfNode(kNodes, -1);
  for (const std::string& line : lines) {
    int node = -1, k = -1;
    ASSERT_EQ(std::sscanf(line.c_str(), "node %d line %d ", &node, &k), 2) << line;
    ASSERT_TRUE(node >= 0 && node < kNodes) << line;
    // Node lines carry exactly 20 + k % 50 '=' then '|': for k = 3 that is 23 '=' after the first
    // one's position plus the '|'.
    EXPECT_EQ(line.size(), line.find('=') + static_cast<size_t>(20 + k % 50) + 1) << line;
    EXPECT_EQ(line.back(), '|') << line;
    EXPECT_GT(k, lastOfNode[static_cast<size_t>(node)]) << "each node's lines in order";
    lastOfNode[static_cast<size_t>(node)] = k;
  }
}

// A full disk (here a file-size limit) cuts a write short: what was cut is taken back to the last
// whole line, so the next line starts a line of its own. Both ways of writing: an append, and the
// rewrite that drops the oldest lines when the cap is reached.
TEST_F(DiagnosticLog, ACutWriteLeavesOnlyWholeLinesAndTheNextLineWhole) {
  const std::string earlier = "first old line\nsecond old line\nthird old line\n";
  const std::string cut = "a line that does not fit\n";
  struct Case {
    size_t cap;
    size_t limit;
  };
  // Limits: exactly the old size, so nothing new fits; seven bytes more, so a fragment of the new
  // line would fit; and 20, 35 or 0 bytes, which cut the rewrite partway or before it starts.
  for (Case c : {Case{1000, earlier.size()}, Case{1000, earlier.size() + 7}, Case{60, 20},
                 Case{60, 35}, Case{60, 0}}) {
    WriteFile("TEST.LOG", earlier);
    int status = testing::RunInChild([&] {
      rlimit limit{c.limit, c.limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      // The child exits 42 only when AppendCapped reports the cut write as a failure.
      return AppendCapped("TEST.LOG", cut, c.cap) ? 1 : 42;
    });
    EXPECT_EQ(status, 42) << "cap " << c.cap << " limit " << c.limit;
    // A normal append after the cut must start a line of its own: the last line is exactly "next
    // line".
    ASSERT_TRUE(AppendCapped("TEST.LOG", "next line\n", 1000));
    std::string content = ReadFile("TEST.LOG");
    std::vector<std::string> lines = Lines(content);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "next line") << content;
    for (const std::string& line : lines) {
      // Wrapping each line in line feeds and searching the old lines plus "next line" matches only
      // whole known lines, so a fragment such as "a line th" fails.
      EXPECT_NE(("\n" + earlier + "next line\n").find("\n" + line + "\n"), std::string::npos)
          << "cap " << c.cap << " limit " << c.limit << ": a cut line in\n"
          << content;
    }
  }
}

TEST_F(DiagnosticLog, AFileThatIsNotARegularFileIsLeftAloneWithoutWaiting) {
  // A FIFO in the log's place: appending and reading both fail at once instead of waiting for the
  // other end, and reading sets errno to EINVAL.
  ASSERT_EQ(mkfifo("QTDIAG.LOG", 0600), 0);
  EXPECT_FALSE(AppendCapped("QTDIAG.LOG", "line\n", kDiagnosticLogCap));
  std::string content;
  errno = 0;
  EXPECT_FALSE(ReadDiagnosticLog("QTDIAG.LOG", content, kDiagnosticLogCap));
  EXPECT_EQ(errno, EINVAL);
}

// Records what the door hands the system's log.
class RecordedSystemLog : public SystemLog {
 public:
  // Keeps each line the door hands the system log, for the test to compare.
  void Write(std::string_view line) override { lines.emplace_back(line); }
  std::vector<std::string> lines;
};

// A folder the door may not write in cannot take QTDIAG.LOG: the line goes to the system's log
// instead. (A folder stands in the log's place: a fault no root can write through.)
TEST_F(DiagnosticLog, ALineTheFolderCannotTakeGoesToTheSystemLog) {
  struct LogCase {
    const char* label;
    std::function<void()> arrange;
    bool toSystemLog;
  };
  // When QTDIAG.LOG is a directory or a FIFO the line goes to the system log with its trailing
  // line feed removed; in a writable folder the system log gets nothing.
  const std::vector<LogCase> cases = {
      {"a writable folder", [] {}, false},
      {"the log's name taken by a folder", [] { ASSERT_EQ(mkdir("QTDIAG.LOG", 0700), 0); }, true},
      {"the log's name taken by a FIFO", [] { ASSERT_EQ(mkfifo("QTDIAG.LOG", 0600), 0); }, true},
  };
  for (const LogCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Clears whatever the previous case left under the log's name, file or folder, so each arrange
    // starts from nothing.
    std::remove("QTDIAG.LOG");
    ::rmdir("QTDIAG.LOG");
    c.arrange();
    RecordedSystemLog systemLog;
    WriteDiagnosticText("12-14-2026 05:00:00 node 0: error trap: failed step \"\"\n", nullptr,
                        systemLog);
    if (c.toSystemLog) {
      ASSERT_EQ(systemLog.lines.size(), 1u);
      EXPECT_EQ(systemLog.lines[0], "12-14-2026 05:00:00 node 0: error trap: failed step \"\"");
    } else {
      EXPECT_TRUE(systemLog.lines.empty());
    }
  }
  std::remove("QTDIAG.LOG");
  ::rmdir("QTDIAG.LOG");
}

TEST_F(DiagnosticLog, ReadingShowsOnlyTheNewestWholeLinesOfAnOversizedFile) {
  {
    std::ofstream out("QTDIAG.LOG", std::ios::binary);
    // Writes about 369,000 bytes, far past the 1000-byte cap given to the read.
    for (int k = 0; k < 20000; ++k) out << "planted line " << k << "\n";
  }
  std::string content;
  ASSERT_TRUE(ReadDiagnosticLog("QTDIAG.LOG", content, 1000));
  EXPECT_LE(content.size(), 2000u);
  std::vector<std::string> lines = Lines(content);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "planted line 19999");
  // rfind with position 0 tests that the first line starts with the prefix, so the read did not
  // begin partway through a line.
  EXPECT_EQ(lines.front().rfind("planted line ", 0), 0u);
}

// Standard error pointed at a pipe of the test's own for as long as it lives.
class CapturedStandardError {
 public:
  // Saves the real standard error and points descriptor 2 at a pipe; the destructor puts it back
  // and closes all three descriptors.
  CapturedStandardError() : saved_(dup(STDERR_FILENO)) {
    // Non-blocking, so the read loop in Taken ends when the pipe is empty instead of waiting.
    EXPECT_EQ(pipe2(pipe_, O_CLOEXEC | O_NONBLOCK), 0);
    dup2(pipe_[1], STDERR_FILENO);
  }
  ~CapturedStandardError() {
    dup2(saved_, STDERR_FILENO);
    for (int fd : {saved_, pipe_[0], pipe_[1]}) close(fd);
  }
  int WriteEnd() const { return pipe_[1]; }
  std::string Taken() {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipe_[0], buffer, sizeof buffer)) > 0)
      got.append(buffer, static_cast<size_t>(n));
    return got;
  }

 private:
  int saved_;
  int pipe_[2] = {-1, -1};
};

TEST_F(DiagnosticLog, StandardErrorGetsTheLineUnlessItIsTheCallersLink) {
  CapturedStandardError stderrPipe;
  testing::TestDoor door;
  WriteDiagnostic(door.session.diagnostics, "for the sysop");

  // A caller on standard input and output, whose output shares the pipe standard error is on.
  int in[2] = {-1, -1};
  ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
  LinuxSerialKit kit;
  // The caller's output is the captured standard error's own pipe, so standard error and the
  // caller's link become one.
  kit.SetStdioFds(in[0], stderrPipe.WriteEnd());
  int16_t irq = 0;
  kit.SerialOpen(1, irq, 8, 0, 1, 0, 0, 3);
  Session s(door.clock, door.keyboard, kit);
  s.caller.CommPort = 1;
  WriteDiagnostic(s.diagnostics, "not on the caller's screen");
  kit.SerialClose();
  close(in[0]);
  close(in[1]);

  // The first line reaches standard error with the "quilltag: " prefix, the second, written while
  // the link shares that pipe, does not; both are in the log file.
  std::string taken = stderrPipe.Taken();
  EXPECT_NE(taken.find("quilltag: 12-24-1996 10:00:00 node 0 Wall.0 \"\": for the sysop\n"),
            std::string::npos)
      << taken;
  EXPECT_EQ(taken.find("caller's screen"), std::string::npos) << taken;
  EXPECT_EQ(Lines(ReadFile(kDiagnosticLogName)).size(), 2u);
}

// A door whose standard output and standard error are one open file, as a BBS that runs stdio
// doors hands them over: before the caller's link is open, a notice or a diagnostic written to
// standard error would be the caller's first bytes, whatever kind of file it is. Only a regular
// file (a log the BBS keeps) takes the lines.
struct SharedOutputCase {
  const char* kind;
  // Makes the descriptor the door writes to and the one the caller reads from.
  std::function<bool(int& doorSide, int& callerSide)> make;
  bool takesTheLines;
};

TEST_F(DiagnosticLog, StandardErrorSharedWithStandardOutputIsTheCallersBeforeTheLinkIsOpen) {
  // Each case forks a child whose standard output and error are one descriptor, writes a sysop
  // notice and a diagnostic, and exits; the parent then reads the caller's side. Only a regular
  // file gets both lines; for pipe, FIFO, socket and terminal the caller gets nothing and the
  // notice goes to the log file instead.
  const SharedOutputCase cases[] = {
      {"pipe",
       [](int& door, int& caller) {
         int fds[2];
         if (pipe(fds) != 0) return false;
         caller = fds[0];
         door = fds[1];
         return true;
       },
       false},
      {"FIFO",
       [](int& door, int& caller) {
         if (mkfifo("CALLER.FIFO", 0600) != 0) return false;
         // The read end opens first and non-blocking, so opening the write end does not wait for a
         // reader.
         caller = open("CALLER.FIFO", O_RDONLY | O_NONBLOCK);
         door = open("CALLER.FIFO", O_WRONLY);
         return caller >= 0 && door >= 0;
       },
       false},
      {"socket",
       [](int& door, int& caller) {
         int fds[2];
         if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
         caller = fds[0];
         door = fds[1];
         return true;
       },
       false},
      {"terminal",
       [](int& door, int& caller) {
         return openpty(&caller, &door, nullptr, nullptr, nullptr) == 0;
       },
       false},
      {"regular file",
       [](int& door, int& caller) {
         door = open("BBS.LOG", O_WRONLY | O_CREAT | O_TRUNC, 0600);
         caller = open("BBS.LOG", O_RDONLY);
         return door >= 0 && caller >= 0;
       },
       true},
  };
  for (const SharedOutputCase& c : cases) {
    SCOPED_TRACE(c.kind);
    std::remove(kDiagnosticLogName);
    int door = -1, caller = -1;
    ASSERT_TRUE(c.make(door, caller));
    // Flushes before forking so buffered output is not written twice, once by each process.
    fflush(stdout);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(door, STDOUT_FILENO);
      dup2(door, STDERR_FILENO);
      testing::TestDoor test;
      WriteSysopNotice(test.session.diagnostics, "unknown option: -X");
      WriteDiagnostic(test.session.diagnostics, "error trap: failed step");
      // _exit skips exit handlers and stdio flushing, so the child does not run the test
      // framework's end of process.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(door);
    std::string taken;
    // Non-blocking, so the read loop ends when nothing is left instead of waiting.
    fcntl(caller, F_SETFL, O_NONBLOCK);
    char buffer[4096];
    ssize_t n;
    while ((n = read(caller, buffer, sizeof buffer)) > 0)
      taken.append(buffer, static_cast<size_t>(n));
    close(caller);
    std::string log = ReadFile(kDiagnosticLogName);
    EXPECT_NE(log.find("error trap: failed step"), std::string::npos) << log;
    if (c.takesTheLines) {
      EXPECT_NE(taken.find("quilltag: unknown option: -X\n"), std::string::npos) << taken;
      EXPECT_NE(taken.find("error trap: failed step"), std::string::npos) << taken;
    } else {
      EXPECT_EQ(taken, "");
      EXPECT_NE(log.find("unknown option: -X"), std::string::npos) << log;
    }
    std::remove("CALLER.FIFO");
  }
}

// How a session ends, and the reason its diagnostic line gives (empty: no line).
struct EndCase {
  const char* name;
  std::function<void(testing::TestDoor&, SignalFlags&)> run;
  const char* reason;
};

// Each case drives the door into one way of ending; when time runs out and the carrier drops too,
// the reason is out of time, and a hang-up with a caller's port reports lost carrier rather than
// hang-up.
std::vector<EndCase> EndCases() {
  return {
      {"Idle", [](testing::TestDoor& d, SignalFlags&) { GetKey(d.session.input); },
       "session ended: idle (no key for two minutes)"},
      {"OutOfTime",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.local.StatusOn = 1;
         d.StartCountdown(1, 2);
         GetKey(d.session.input);
       },
       "session ended: out of time"},
      {"OutOfTimeWithTheCarrierGoneToo",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.local.StatusOn = 1;
         d.StartCountdown(1, 2);
         d.link.DropCarrierAt(3.0);
         GetKey(d.session.input);
       },
       "session ended: out of time"},
      {"CarrierLost",
       [](testing::TestDoor& d, SignalFlags&) {
         d.link.DropCarrierAt(5);
         GetKey(d.session.input);
       },
       "session ended: carrier lost"},
      {"HangupSignal",
       [](testing::TestDoor& d, SignalFlags& flags) {
         flags.hangup = 1;
         d.link.DropCarrierAt(0);
         GetKey(d.session.input);
       },
       "session ended: carrier lost (SIGHUP)"},
      // Without a caller's port there is no carrier to lose: the hang-up ends it all the same.
      {"HangupSignalInALocalSession",
       [](testing::TestDoor& d, SignalFlags& flags) {
         d.session.caller.CommPort = 0;
         flags.hangup = 1;
         GetKey(d.session.input);
       },
       "session ended: hang-up (SIGHUP)"},
      {"TerminationSignal",
       [](testing::TestDoor& d, SignalFlags& flags) {
         flags.terminate = 1;
         GetKey(d.session.input);
       },
       "session ended: termination signal (SIGTERM or SIGINT)"},
      {"ErrorTrap",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.ErrContext = "Unknown.";
         // The ErrContext set before the throw is quoted in the reason, followed by the failure's
         // message.
         RunTrapped(d.session, [] { throw DoorFailure("Wall.0: Permission denied"); });
       },
       "error trap: failed step \"Unknown.\": Wall.0: Permission denied"},
      {"CallerLeaves",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.local.StatusOn = 1;
         // Leaving through EndSession ends the session without a diagnostic line.
         EndSession(d.session.output, d.session.caller, d.session.ProgramVersion);
       },
       ""},
  };
}

class SessionEndLine : public testing::InTempFolder,
                       public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEndLine, OneLineSaysWhyUnlessTheCallerLeft) {
  testing::TestDoor door;
  SignalFlags flags;
  // The cases raise a hang-up or termination by setting these flags, which the session reads
  // through this pointer while GetKey waits.
  door.session.signals = &flags;
  door.session.caller.UserName = "Ada Lovelace";
  door.Connect();
  EXPECT_TRUE(door.EndsSession([&] { GetParam().run(door, flags); }));
  std::vector<std::string> lines = Lines(ReadFile(kDiagnosticLogName));
  // An empty reason marks a session the caller ended; the log must then stay empty.
  if (*GetParam().reason == '\0') {
    EXPECT_TRUE(lines.empty()) << lines.front();
    return;
  }
  ASSERT_EQ(lines.size(), 1u);
  std::string prefix = "12-24-1996 ";
  EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
  std::string tail = " node 0 Wall.0 \"Ada Lovelace\": " + std::string(GetParam().reason);
  ASSERT_GE(lines[0].size(), tail.size());
  // The time of day varies, so only the date prefix and the tail after it are compared.
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  // Nothing of it reaches the caller.
  EXPECT_EQ(door.link.Sent().find(GetParam().reason), std::string::npos);
}

// Names each instance after its case, so a failure says which ending broke.
INSTANTIATE_TEST_SUITE_P(Ends, SessionEndLine, ::testing::ValuesIn(EndCases()),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quilltag
