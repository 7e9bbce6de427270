// quilltag-admin remove racing door processes that post at the same moment.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "admin_test_support.h"
#include "door/testing/test_session.h"
#include "store/echo/moderation_file.h"
#include "store/wall_file.h"
#include "store/wall_record.h"

namespace quilltag::testing {
namespace {

// Starts body in a child process that first waits until every copy of the start pipe's write
// end is closed.
pid_t StartAfter(const int start[2], const std::function<int()>& body) {
  return StartChild([&] {
    ::close(start[1]);
    char byte;
    while (::read(start[0], &byte, 1) > 0) {
    }
    return body();
  });
}

class RemoveRaceTest : public AdminTest {};

// Every round starts from a blank wall; posters add nine lines in all while removers take entry
// 10 away. The lines always stand together at the bottom and no more than nine are ever on the
// wall, so none scrolls off: every line posted must end up either on the wall or in the admin
// log as removed, never in both and never lost.
TEST_F(RemoveRaceTest, RemovingWhileDoorsPostLosesNothing) {
  constexpr int kRounds = 8;
  constexpr int kPosters = 3;
  constexpr int kPostsEach = 3;
  constexpr int kRemovers = 4;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    WriteFile("Wall.0", Wall(std::vector<std::pair<std::string, std::string>>(10, {"", ""})));
    ::unlink("QTADMIN.LOG");
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    std::set<std::string> posted;
    for (int p = 0; p < kPosters; ++p) {
      for (int j = 0; j < kPostsEach; ++j) {
        posted.insert("R" + std::to_string(round) + "P" + std::to_string(p) + "L" +
                      std::to_string(j));
      }
      children.push_back(StartAfter(start, [=] {
        TestDoor door;
        for (int j = 0; j < kPostsEach; ++j) {
          PostToWall(
              door.session, "Node" + std::to_string(p),
              "R" + std::to_string(round) + "P" + std::to_string(p) + "L" + std::to_string(j));
        }
        return 0;
      }));
    }
    for (int r = 0; r < kRemovers; ++r) {
      children.push_back(StartAfter(start, [] { return RunAdminBinary({"remove", "10"}); }));
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) EXPECT_EQ(WaitForChild(child), 0);

    std::set<std::string> onWall;
    WallEntries entries = DecodeWall(ReadFile("Wall.0"));
    for (const std::string& text : entries.text) {
      if (!text.empty()) {
        EXPECT_TRUE(onWall.insert(text).second) << "twice: " << text;
      }
    }
    std::set<std::string> removed;
    std::string log = ReadFile("QTADMIN.LOG");
    int logged = 0;
    const std::string marker = "Wall.0: removed entry 10 \"";
    for (size_t at = log.find(marker); at != std::string::npos; at = log.find(marker, at + 1)) {
      ++logged;
      // "signature" "text" up to the line's end.
      size_t textStart = log.find("\" \"", at + marker.size()) + 3;
      std::string text = log.substr(textStart, log.find('\n', textStart) - 1 - textStart);
      if (!text.empty()) {
        EXPECT_TRUE(removed.insert(text).second) << "removed twice: " << text;
      }
    }
    EXPECT_EQ(logged, kRemovers) << log;
    for (const std::string& text : posted) {
      EXPECT_NE(onWall.count(text) + removed.count(text), 0u) << "lost: " << text;
      EXPECT_FALSE(onWall.count(text) && removed.count(text))
          << "removed yet on the wall: " << text;
    }
    EXPECT_EQ(onWall.size() + removed.size(), posted.size());
  }
}

// Sysops' tools blocking boards at the same moment: each run's change is kept, none overwrites
// another's, and each is logged once.
TEST_F(AdminTest, BlocksAtTheSameMomentAreAllKept) {
  constexpr int kRuns = 12;
  int start[2];
  ASSERT_EQ(::pipe(start), 0);
  std::vector<pid_t> children;
  for (int k = 0; k < kRuns; ++k) {
    children.push_back(StartAfter(start, [=] {
      return RunAdminBinary({"block", "--source", "Board " + std::to_string(k)});
    }));
  }
  ::close(start[0]);
  ::close(start[1]);
  for (pid_t child : children) EXPECT_EQ(WaitForChild(child), 0);
  Moderation moderation = DecodeModeration(ReadFile(kModerationName));
  std::set<std::string> sources;
  for (const BlockRule& rule : moderation.Blocks()) sources.insert(rule.source);
  EXPECT_EQ(sources.size(), static_cast<size_t>(kRuns));
  std::string log = ReadFile("QTADMIN.LOG");
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), kRuns) << log;
}

}  // namespace
}  // namespace quilltag::testing
