#include "session/diagnostic_log.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "../wall/wall_test_support.h"
#include "platform/testing/test_session.h"
#include "session/error_trap.h"
#include "session/status_line.h"
#include "term/key_input.h"

namespace quilltag {
namespace {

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
  door.session.NodeNumber = 3;
  door.session.WallFileName = "Wall.2";
  door.session.UserName = "Eve\x1b]0;owned\x07 Smith";
  std::string line = DiagnosticLine(door.session, "failed step \"Unknown.\": Wall.2:\r\nNo space");
  EXPECT_EQ(line,
            "12-24-1996 10:00:00 node 3 Wall.2 \"Eve ]0;owned  Smith\": failed step "
            "\"Unknown.\": Wall.2:  No space");
  door.session.UserName = std::string(5000, 'N');
  EXPECT_LT(DiagnosticLine(door.session, std::string(100000, 'e')).size(), 1000u);
}

TEST_F(DiagnosticLog, NeverPassesTheCapAndDropsTheOldestLinesFirst) {
  constexpr size_t kCap = 1000;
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
    if (k == 199) {
      EXPECT_GT(lines.size(), 10u);
    }
  }
}

TEST_F(DiagnosticLog, AFileThatIsNotARegularFileIsLeftAloneWithoutWaiting) {
  ASSERT_EQ(mkfifo("QTDIAG.LOG", 0600), 0);
  EXPECT_FALSE(AppendCapped("QTDIAG.LOG", "line\n", kDiagnosticLogCap));
  std::string content;
  errno = 0;
  EXPECT_FALSE(ReadDiagnosticLog("QTDIAG.LOG", content, kDiagnosticLogCap));
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(DiagnosticLog, ReadingShowsOnlyTheNewestWholeLinesOfAnOversizedFile) {
  {
    std::ofstream out("QTDIAG.LOG", std::ios::binary);
    for (int k = 0; k < 20000; ++k) out << "planted line " << k << "\n";
  }
  std::string content;
  ASSERT_TRUE(ReadDiagnosticLog("QTDIAG.LOG", content, 1000));
  EXPECT_LE(content.size(), 2000u);
  std::vector<std::string> lines = Lines(content);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "planted line 19999");
  EXPECT_EQ(lines.front().rfind("planted line ", 0), 0u);
}

// How a session ends, and the reason its diagnostic line gives (empty: no line).
struct EndCase {
  const char* name;
  std::function<void(testing::TestDoor&, SignalFlags&)> run;
  const char* reason;
};

std::vector<EndCase> EndCases() {
  return {
      {"Idle", [](testing::TestDoor& d, SignalFlags&) { GetKey(d.session); },
       "session ended: idle (no key for two minutes)"},
      {"OutOfTime",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.StatusOn = 1;
         d.StartCountdown(1, 2);
         GetKey(d.session);
       },
       "session ended: out of time"},
      {"OutOfTimeWithTheCarrierGoneToo",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.StatusOn = 1;
         d.StartCountdown(1, 2);
         d.link.DropCarrierAt(3.0);
         GetKey(d.session);
       },
       "session ended: out of time"},
      {"CarrierLost",
       [](testing::TestDoor& d, SignalFlags&) {
         d.link.DropCarrierAt(5);
         GetKey(d.session);
       },
       "session ended: carrier lost"},
      {"HangupSignal",
       [](testing::TestDoor& d, SignalFlags& flags) {
         flags.hangup = 1;
         d.link.DropCarrierAt(0);
         GetKey(d.session);
       },
       "session ended: carrier lost (SIGHUP)"},
      {"TerminationSignal",
       [](testing::TestDoor& d, SignalFlags& flags) {
         flags.terminate = 1;
         GetKey(d.session);
       },
       "session ended: termination signal (SIGTERM or SIGINT)"},
      {"ErrorTrap",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.ErrContext = "Unknown.";
         RunTrapped(d.session, [] { throw DoorFailure("Wall.0: Permission denied"); });
       },
       "error trap: failed step \"Unknown.\": Wall.0: Permission denied"},
      {"CallerLeaves",
       [](testing::TestDoor& d, SignalFlags&) {
         d.session.StatusOn = 1;
         EndSession(d.session);
       },
       ""},
  };
}

class SessionEndLine : public testing::InTempFolder,
                       public ::testing::WithParamInterface<EndCase> {};

TEST_P(SessionEndLine, OneLineSaysWhyUnlessTheCallerLeft) {
  testing::TestDoor door;
  SignalFlags flags;
  door.session.signals = &flags;
  door.session.UserName = "Ada Lovelace";
  door.Connect();
  EXPECT_TRUE(door.EndsSession([&] { GetParam().run(door, flags); }));
  std::vector<std::string> lines = Lines(ReadFile(kDiagnosticLogName));
  if (*GetParam().reason == '\0') {
    EXPECT_TRUE(lines.empty()) << lines.front();
    return;
  }
  ASSERT_EQ(lines.size(), 1u);
  std::string prefix = "12-24-1996 ";
  EXPECT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
  std::string tail = " node 0 Wall.0 \"Ada Lovelace\": " + std::string(GetParam().reason);
  ASSERT_GE(lines[0].size(), tail.size());
  EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);
  // Nothing of it reaches the caller.
  EXPECT_EQ(door.link.Sent().find(GetParam().reason), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Ends, SessionEndLine, ::testing::ValuesIn(EndCases()),
                         [](const ::testing::TestParamInfo<EndCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace quilltag
