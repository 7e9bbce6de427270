#include "store/wall_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/failure.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

class WallFileTest : public InTempFolder {
 protected:
  TestDoor door;
  Session& s = door.session;
};

TEST_F(WallFileTest, FreshFolderCreatesEmptyFileAndZeroByteEntries) {
  LoadWall(s);
  ASSERT_TRUE(Exists("Wall.0"));
  EXPECT_EQ(ReadFile("Wall.0"), "");
  for (int k = 0; k < 10; ++k) {
    EXPECT_EQ(s.wall.WallSig[k], std::string(13, '\0'));
    EXPECT_EQ(s.wall.WallText[k], std::string(55, '\0'));
  }
}

TEST_F(WallFileTest, FirstPostingOnFreshWallWritesTenRecordsKeepingZeroEntries) {
  LoadWall(s);
  PostToWall(s, "Anonymous", "Hello there");
  std::string expected;
  for (int k = 0; k < 9; ++k) expected += std::string(13, '\0') + std::string(67, '\0');
  expected += Record("Anonymous", "Hello there");
  EXPECT_EQ(ReadFile("Wall.0"), expected);
  EXPECT_EQ(s.wall.WallSig[9], "Anonymous");
  EXPECT_EQ(s.wall.WallText[9], "Hello there");
  EXPECT_EQ(s.wall.WallText[8], std::string(55, '\0'));
}

TEST_F(WallFileTest, FieldsRoundTrip) {
  struct Case {
    std::string sig, text;          // as saved
    std::string loadSig, loadText;  // as loaded back
  };
  const Case cases[] = {
      {"Anonymous", "plain", "Anonymous", "plain"},
      {"Bob", "trailing   ", "Bob", "trailing"},
      {"  lead", "   leading", "  lead", "   leading"},
      {"`4Bob", "`%Hi `2there", "`4Bob", "`%Hi `2there"},
      {"FourteenChars!", std::string(60, 'x'), "FourteenChars", std::string(55, 'x')},
      {"", "", "", ""},
      {std::string("a\0b", 3), std::string("\0\0z", 3), std::string("a\0b", 3),
       std::string("\0\0z", 3)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    s.wall.WallSig[i] = cases[i].sig;
    s.wall.WallText[i] = cases[i].text;
  }
  SaveWall(s);
  // Saving leaves the session's own copy as it was.
  EXPECT_EQ(s.wall.WallText[4], std::string(60, 'x'));
  std::string bytes = ReadFile("Wall.0");
  ASSERT_EQ(bytes.size(), 800u);
  EXPECT_EQ(bytes.substr(0, 80), Record("Anonymous", "plain"));
  for (int k = 0; k < 10; ++k) EXPECT_EQ(bytes.substr(k * 80 + 68, 12), std::string(12, '\0'));

  TestDoor other;
  LoadWall(other.session);
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(other.session.wall.WallSig[i], cases[i].loadSig);
    EXPECT_EQ(other.session.wall.WallText[i], cases[i].loadText);
  }
}

TEST_F(WallFileTest, ShortFileReadsMissingBytesAsZero) {
  std::string bytes;
  for (int k = 0; k < 5; ++k) bytes += Record("S" + std::to_string(k), "T" + std::to_string(k));
  bytes += "Partial";  // record 6 holds seven bytes
  WriteFile("Wall.0", bytes);
  LoadWall(s);
  EXPECT_EQ(s.wall.WallSig[4], "S4");
  EXPECT_EQ(s.wall.WallText[4], "T4");
  EXPECT_EQ(s.wall.WallSig[5], "Partial" + std::string(6, '\0'));
  EXPECT_EQ(s.wall.WallText[5], std::string(55, '\0'));
  EXPECT_EQ(s.wall.WallSig[9], std::string(13, '\0'));
  EXPECT_EQ(ReadFile("Wall.0"), bytes);  // reading changes nothing
}

TEST_F(WallFileTest, LongerFileKeepsFurtherBytesAndUnusedBytesBecomeZero) {
  std::string bytes;
  for (int k = 0; k < 10; ++k) {
    std::string record = Record("S" + std::to_string(k), "T" + std::to_string(k));
    record.replace(68, 12, "junkjunkjunk");
    bytes += record;
  }
  std::string tail = "record eleven and more\r\n";
  WriteFile("Wall.3", bytes + tail);
  s.options.WallNumber = 3;
  s.options.WallFileName = "Wall.3";
  LoadWall(s);
  EXPECT_EQ(s.wall.WallText[0], "T0");
  PostToWall(s, "New", "newest line");
  std::string expected;
  for (int k = 1; k < 10; ++k) expected += Record("S" + std::to_string(k), "T" + std::to_string(k));
  expected += Record("New", "newest line");
  EXPECT_EQ(ReadFile("Wall.3"), expected + tail);
}

TEST_F(WallFileTest, PostingPicksUpOtherNodesLines) {
  TestDoor other;
  LoadWall(s);
  LoadWall(other.session);
  PostToWall(other.session, "Other", "posted by the other node");
  PostToWall(s, "Me", "posted here");
  EXPECT_EQ(s.wall.WallText[8], "posted by the other node");
  EXPECT_EQ(s.wall.WallText[9], "posted here");
  TestDoor reader;
  LoadWall(reader.session);
  EXPECT_EQ(reader.session.wall.WallText, s.wall.WallText);
  EXPECT_EQ(reader.session.wall.WallSig, s.wall.WallSig);
}

TEST_F(WallFileTest, PostingKeepsTheFilesModeAndLeavesNoTemporaryFile) {
  LoadWall(s);
  ASSERT_EQ(::chmod("Wall.0", 0640), 0);
  PostToWall(s, "Me", "a line");
  struct stat info {};
  ASSERT_EQ(::stat("Wall.0", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_FALSE(Exists("Wall.0.tmp"));
}

TEST_F(WallFileTest, ReadOnlyWallIsReadButNotWritten) {
  std::string bytes = Record("Old", "old line") + std::string(720, ' ');
  WriteFile("Wall.0", bytes);
  ASSERT_EQ(::chmod("Wall.0", 0444), 0);
  ASSERT_EQ(::chmod(".", 0777), 0);  // the folder would allow a replacement
  // An ordinary user, since root may write any file.
  int status = RunInChild([] {
    if (::geteuid() == 0 && ::setuid(65534) != 0) return 1;
    TestDoor door;
    LoadWall(door.session);
    if (door.session.wall.WallText[0] != "old line") return 2;
    try {
      PostToWall(door.session, "Me", "a line");
    } catch (const DoorFailure&) {
      return 42;
    }
    return 3;
  });
  EXPECT_EQ(status, 42);
  EXPECT_EQ(ReadFile("Wall.0"), bytes);
}

TEST_F(WallFileTest, UnopenableWallIsAFailure) {
  std::filesystem::create_directory("Wall.0");
  EXPECT_THROW(LoadWall(s), DoorFailure);
  EXPECT_THROW(PostToWall(s, "Me", "a line"), DoorFailure);
}

// Wall.0 as a link to a wall shared with another door folder: a posting replaces the file the
// link leads to, its temporary file beside it, and the link stays a link.
TEST_F(WallFileTest, PostingThroughALinkKeepsTheLinkAndChangesItsTarget) {
  std::filesystem::create_directory("shared");
  std::string bytes;
  for (int k = 0; k < 10; ++k) bytes += Record("S" + std::to_string(k), "T" + std::to_string(k));
  WriteFile("shared/Wall.0", bytes);
  ASSERT_EQ(::symlink("shared/Wall.0", "Wall.0"), 0);
  ASSERT_EQ(::symlink("Wall.0", "Wall.1"), 0);  // a link to the link
  LoadWall(s);
  PostToWall(s, "Me", "through the link");
  s.options.WallNumber = 1;
  s.options.WallFileName = "Wall.1";
  PostToWall(s, "You", "through two links");
  std::string expected =
      bytes.substr(160) + Record("Me", "through the link") + Record("You", "through two links");
  EXPECT_EQ(ReadFile("shared/Wall.0"), expected);
  for (const char* link : {"Wall.0", "Wall.1"}) {
    struct stat info {};
    ASSERT_EQ(::lstat(link, &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << link;
  }
  EXPECT_FALSE(Exists("Wall.0.tmp"));
  EXPECT_FALSE(Exists("shared/Wall.0.tmp"));
}

// Blocks until some open file of this file waits for its lock (a '->' line of /proc/locks, which
// names the file as major:minor:inode); false when none does within ten seconds.
bool SomeoneWaitsForTheLock(const struct stat& file) {
  char name[64];
  std::snprintf(name, sizeof name, " %02x:%02x:%llu ", major(file.st_dev), minor(file.st_dev),
                static_cast<unsigned long long>(file.st_ino));
  const std::string field = name;
  for (int tries = 0; tries < 10000; ++tries) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      if (line.find("->") != std::string::npos && line.find(field) != std::string::npos) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The sysop removes the wall while a node waits for its lock: the node's lock then holds a file
// nobody can find, so it starts again on the name, which it creates afresh.
TEST_F(WallFileTest, WallRemovedWhileWaitingForTheLockIsOpenedAgain) {
  for (bool post : {false, true}) {
    SCOPED_TRACE(post ? "posting" : "loading");
    std::string old;
    for (int k = 0; k < 10; ++k) old += Record("Old", "old line " + std::to_string(k));
    WriteFile("Wall.0", old);
    int holder = ::open("Wall.0", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    struct stat held {};
    ASSERT_EQ(::fstat(holder, &held), 0);

    TestDoor node;
    std::string failure = "none";
    std::thread waiting([&] {
      try {
        if (post) {
          PostToWall(node.session, "Me", "after the removal");
        } else {
          LoadWall(node.session);
        }
      } catch (const std::exception& e) {
        failure = e.what();
      }
    });
    bool waited = SomeoneWaitsForTheLock(held);
    EXPECT_EQ(::unlink("Wall.0"), 0);
    ::close(holder);  // the lock goes with the last descriptor
    waiting.join();
    ASSERT_TRUE(waited) << "the node never waited for the lock";

    EXPECT_EQ(failure, "none");
    std::string expected;
    for (int k = 0; k < 9; ++k) expected += std::string(80, '\0');
    if (post) expected += Record("Me", "after the removal");
    EXPECT_EQ(ReadFile("Wall.0"), post ? expected : "");
    EXPECT_EQ(node.session.wall.WallText[0], std::string(55, '\0'));
    EXPECT_EQ(node.session.wall.WallText[9], post ? "after the removal" : std::string(55, '\0'));
    std::filesystem::remove("Wall.0");
  }
}

// A wall that is no regular file is a failed step, at once; a wall past the cap cannot be
// rewritten, though its ten records still load.
TEST_F(WallFileTest, PlantedWallFilesAreFailedSteps) {
  struct PlantedCase {
    const char* label;
    std::function<void()> plant;
    const char* reason;
  };
  const std::vector<PlantedCase> cases = {
      {"a FIFO", [] { ASSERT_EQ(::mkfifo("Wall.0", 0600), 0); }, "not a regular file (a FIFO)"},
      {"a link to /dev/zero", [] { ASSERT_EQ(::symlink("/dev/zero", "Wall.0"), 0); },
       "not a regular file (a character device)"},
      {"a folder", [] { std::filesystem::create_directory("Wall.0"); }, "Is a directory"},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.plant();
    for (bool post : {false, true}) {
      try {
        if (post) {
          PostToWall(s, "Me", "a line");
        } else {
          LoadWall(s);
        }
        ADD_FAILURE() << "no failure";
      } catch (const DoorFailure& failure) {
        std::string what = failure.what();
        EXPECT_NE(what.find("Wall.0"), std::string::npos) << what;
        EXPECT_NE(what.find(c.reason), std::string::npos) << what;
      }
    }
    std::filesystem::remove("Wall.0");
  }
  std::string big = Record("Old", "entry") + std::string(64 * 1024, 'x');
  WriteFile("Wall.0", big);
  LoadWall(s);
  EXPECT_EQ(s.wall.WallSig[0], "Old");
  EXPECT_THROW(PostToWall(s, "Me", "a line"), DoorFailure);
  EXPECT_EQ(ReadFile("Wall.0"), big);
}

// A file-size limit (as a full disk would) makes the write fail: the door sees a failure for its
// error trap, is not killed by SIGXFSZ, and the wall file stays whole.
TEST_F(WallFileTest, FileSizeLimitLeavesOldWallWhole) {
  std::string bytes;
  for (int k = 0; k < 10; ++k) bytes += Record("S" + std::to_string(k), "T" + std::to_string(k));
  WriteFile("Wall.0", bytes);
  int status = RunInChild([] {
    rlimit limit{100, 100};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TestDoor door;
    try {
      PostToWall(door.session, "Me", "does not fit");
    } catch (const DoorFailure&) {
      return 42;
    }
    return 0;
  });
  EXPECT_EQ(status, 42) << "1000 + n: killed by signal n";
  EXPECT_EQ(ReadFile("Wall.0"), bytes);
  EXPECT_FALSE(Exists("Wall.0.tmp"));
}

}  // namespace
}  // namespace quilltag::testing
