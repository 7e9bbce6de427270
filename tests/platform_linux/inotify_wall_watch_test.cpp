// The live wall's watch on real files: which changes it reports, and that it never keeps the
// door's poll awake.
#include "platform/linux/inotify_wall_watch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "platform/linux/linux_clock.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

class InotifyWallWatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = fs::current_path();
    std::string pattern = (fs::temp_directory_path() / "quilltag-watch-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "door");
    fs::create_directory(root_ / "shared");
    fs::create_directory(root_ / "moved");
    fs::current_path(root_ / "door");
  }
  void TearDown() override {
    fs::current_path(saved_);
    fs::remove_all(root_);
  }

  static void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }
  // The way every writer of the wall replaces it: a new file renamed over the name.
  static void Replace(const fs::path& path, const std::string& bytes) {
    fs::path temp = path;
    temp += ".tmp";
    Write(temp, bytes);
    fs::rename(temp, path);
  }
  bool Readable() const {
    pollfd fd{watch_.PollFd(), POLLIN, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & POLLIN) != 0;
  }
  void StartWatch() {
    std::string detail;
    ASSERT_TRUE(watch_.Start("Wall.0", detail)) << detail;
    ASSERT_GE(watch_.PollFd(), 0);
  }

  fs::path saved_;
  fs::path root_;
  InotifyWallWatch watch_;
};

TEST_F(InotifyWallWatchTest, ReportsEachWayTheWallChangesAndNothingElse) {
  Write("Wall.0", "old");
  StartWatch();
  EXPECT_FALSE(watch_.TakeChange());

  Replace("Wall.0", "a posting");
  EXPECT_TRUE(watch_.TakeChange());
  EXPECT_FALSE(watch_.TakeChange()) << "a change is reported once";

  Write("Wall.0", "written in place");
  EXPECT_TRUE(watch_.TakeChange());

  Write("Wall.1", "another wall");
  Replace("QUILLTAG.LOG", "a log");
  Write("Wall.0.tmp", "a temporary file");
  EXPECT_FALSE(watch_.TakeChange()) << "other names are not the wall";

  fs::remove("Wall.0");
  EXPECT_TRUE(watch_.TakeChange());
}

// A file of the door folder watched beside the wall (the sysop's blocks) counts as a change in
// each way it is changed; other files still do not.
TEST_F(InotifyWallWatchTest, ASideFileOfTheDoorFolderCountsAsAChange) {
  Write("Wall.0", "old");
  StartWatch();
  std::string detail;
  ASSERT_TRUE(watch_.WatchSideFile("QTBLOCK.CFG", detail)) << detail;
  EXPECT_FALSE(watch_.TakeChange());
  const std::pair<const char*, std::function<void()>> changes[] = {
      {"made", [] { Write("QTBLOCK.CFG", "CALLER Troll\n"); }},
      {"replaced", [] { Replace("QTBLOCK.CFG", "CALLER Troll\nCALLER Other\n"); }},
      {"written in place", [] { Write("QTBLOCK.CFG", "CALLER Other\n"); }},
      {"removed", [] { fs::remove("QTBLOCK.CFG"); }},
  };
  for (const auto& [name, change] : changes) {
    SCOPED_TRACE(name);
    change();
    EXPECT_TRUE(watch_.TakeChange());
    EXPECT_FALSE(watch_.TakeChange());
  }
  Replace("QTECHO.CFG", "AREA x\n");
  EXPECT_FALSE(watch_.TakeChange()) << "other names are neither the wall nor the side file";
}

TEST_F(InotifyWallWatchTest, AChangeWaitingForThePromptDoesNotKeepThePollAwake) {
  Write("Wall.0", "old");
  StartWatch();
  Replace("Wall.0", "new");
  ASSERT_TRUE(Readable());
  watch_.OnPollReadable();  // the clock's poll found the descriptor readable
  EXPECT_FALSE(Readable()) << "drained: the next poll blocks again";
  EXPECT_TRUE(watch_.TakeChange()) << "the change is kept for the prompt";
}

TEST_F(InotifyWallWatchTest, TheClocksWaitWakesOnceForAChange) {
  Write("Wall.0", "old");
  StartWatch();
  LinuxClock clock;
  clock.Watch(&watch_);
  Replace("Wall.0", "new");
  clock.WaitForInput(30);
  EXPECT_EQ(clock.GetStats().pollReady, 1u);
  clock.WaitForInput(0.05);
  EXPECT_EQ(clock.GetStats().pollReady, 1u) << "the change woke the wait once, not again";
  EXPECT_TRUE(watch_.TakeChange());
}

// More events than the kernel queues while the door is busy: those lost may have been the wall's,
// so an overflow counts as a change.
TEST_F(InotifyWallWatchTest, AnOverflowingQueueCountsAsAChange) {
  Write("Wall.0", "old");
  StartWatch();
  std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
  long limit = 0;
  ASSERT_TRUE(limitFile >> limit);
  // Other names only, closed after writing in turn so that no two events in a row are the same
  // (the kernel merges those).
  for (long k = 0; k <= limit; ++k) {
    int fd = ::open(k % 2 == 0 ? "Wall.1" : "Wall.2", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  EXPECT_TRUE(watch_.TakeChange()) << "an overflow may have hidden the wall's change";
  EXPECT_FALSE(watch_.TakeChange()) << "and is reported once";
  Replace("Wall.0", "a posting after the overflow");
  EXPECT_TRUE(watch_.TakeChange()) << "the watch goes on after an overflow";
}

TEST_F(InotifyWallWatchTest, FollowsAWallLinkedFromAnotherFolder) {
  Write(root_ / "shared" / "Wall.0", "shared");
  fs::create_symlink(root_ / "shared" / "Wall.0", "Wall.0");
  StartWatch();
  Replace(root_ / "shared" / "Wall.0", "posted in the shared folder");
  EXPECT_TRUE(watch_.TakeChange());
  Write(root_ / "shared" / "Wall.3", "another wall there");
  EXPECT_FALSE(watch_.TakeChange());

  // The sysop points the link elsewhere: the new target is followed, the old one dropped.
  Write(root_ / "moved" / "Wall.0", "moved");
  fs::create_symlink(root_ / "moved" / "Wall.0", "Wall.0.new");
  fs::rename("Wall.0.new", "Wall.0");
  EXPECT_TRUE(watch_.TakeChange());
  Replace(root_ / "moved" / "Wall.0", "posted in the new folder");
  EXPECT_TRUE(watch_.TakeChange());
  Replace(root_ / "shared" / "Wall.0", "the old target");
  EXPECT_FALSE(watch_.TakeChange());
}

// The system's watch limit used up by the door folder's own watch: the linked wall's folder
// cannot be watched, and the watch says so instead of going quiet. Run in a child in a user
// namespace of its own, whose inotify limit can be lowered without touching the machine's.
TEST_F(InotifyWallWatchTest, ALinkedWallsFolderTheSystemRefusesIsReported) {
  Write(root_ / "shared" / "Wall.0", "shared");
  fs::create_symlink(root_ / "shared" / "Wall.0", "Wall.0");
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWUSER) != 0) ::_exit(77);
    std::ofstream("/proc/sys/user/max_inotify_watches") << "1";
    InotifyWallWatch watch;
    std::string detail;
    if (!watch.Start("Wall.0", detail)) ::_exit(2);
    std::string problem = watch.TakeProblem();
    if (problem.find("inotify watch on the linked wall's folder " + (root_ / "shared").string() +
                     ": No space left on device") != 0) {
      ::_exit(3);
    }
    ::_exit(watch.TakeProblem().empty() ? 0 : 4);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no user namespaces here";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not started, 3: no problem said, 4: said twice";

  StartWatch();
  EXPECT_EQ(watch_.TakeProblem(), "") << "with watches to spare";
}

TEST_F(InotifyWallWatchTest, MessagesStoredInTheEchoAreaCountAndNothingElseThere) {
  Write("Wall.0", "old");
  StartWatch();
  std::string detail;
  ASSERT_TRUE(watch_.WatchFolder((root_ / "shared").string(), detail)) << detail;

  Write(root_ / "shared" / "7.msg", "a message the tosser wrote in place");
  EXPECT_TRUE(watch_.TakeChange());
  Replace(root_ / "shared" / "8.MSG", "a message renamed into the area");
  EXPECT_TRUE(watch_.TakeChange());
  fs::create_hard_link(root_ / "shared" / "8.MSG", root_ / "shared" / "9.msg");
  EXPECT_TRUE(watch_.TakeChange()) << "the door links its own messages into place";

  Write(root_ / "shared" / "QTECHO.DAT", "the door's record");
  Write(root_ / "shared" / "msg", "a name that only ends like one");
  EXPECT_FALSE(watch_.TakeChange()) << "only message files count";

  EXPECT_FALSE(watch_.WatchFolder((root_ / "missing").string(), detail));
  EXPECT_NE(detail.find("missing"), std::string::npos) << detail;
}

}  // namespace
}  // namespace quilltag
