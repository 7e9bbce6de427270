/*
 * Checks TryLockFile and UnlockFile with two opens of one file in a fresh temporary folder, each
 * open standing for a node. Shared locks meet, an exclusive one shuts the other out, and an unlock
 * or a close frees the file for the other open.
 */
#include "platform/file_lock.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform_os/os_temp_folder.h"

namespace quilltag {
namespace {

class FileLockTest : public testing::InOsTempFolder {
 protected:
  void SetUp() override {
    InOsTempFolder::SetUp();
    std::ofstream(In("WALL.DAT")) << "wall";
  }
  OpenFile OpenWall() {
    OpenFile file = OpenFile::Open(In("WALL.DAT"), {});
    EXPECT_TRUE(file.IsOpen());
    return file;
  }
};

// Two opens of one file stand for two nodes: the lock is held per open file.
TEST_F(FileLockTest, SharedAndExclusiveHoldersMeetAsReadersAndAWriter) {
  struct Case {
    LockKind first, second;
    bool secondGetsIt;
  };
  // Only two shared holders get in together; every pairing with an exclusive lock refuses the
  // second.
  for (const Case& c : {Case{LockKind::Shared, LockKind::Shared, true},
                        Case{LockKind::Shared, LockKind::Exclusive, false},
                        Case{LockKind::Exclusive, LockKind::Shared, false},
                        Case{LockKind::Exclusive, LockKind::Exclusive, false}}) {
    OpenFile one = OpenWall();
    OpenFile two = OpenWall();
    ASSERT_TRUE(TryLockFile(one, c.first));
    std::string reason;
    EXPECT_EQ(TryLockFile(two, c.second, &reason), c.secondGetsIt)
        << static_cast<int>(c.first) << " then " << static_cast<int>(c.second);
    // A lock refused because another open holds the file leaves no reason, since a busy file is
    // not a failure.
    EXPECT_TRUE(reason.empty()) << reason;
  }
}

TEST_F(FileLockTest, UnlockingOrClosingLetsTheNextHolderIn) {
  OpenFile one = OpenWall();
  OpenFile two = OpenWall();
  ASSERT_TRUE(TryLockFile(one, LockKind::Exclusive));
  ASSERT_FALSE(TryLockFile(two, LockKind::Exclusive));
  UnlockFile(one);
  ASSERT_TRUE(TryLockFile(two, LockKind::Exclusive));
  // two now holds the file exclusively, so even a shared lock by one is refused until two closes.
  ASSERT_FALSE(TryLockFile(one, LockKind::Shared));
  two.Close();
  EXPECT_TRUE(TryLockFile(one, LockKind::Shared));
}

}  // namespace
}  // namespace quilltag
