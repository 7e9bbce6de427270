#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>

namespace quilltag::testing {
namespace {

// On a 32-bit system (armhf) these are 32 bits unless the build asks for 64: readdir then fails
// on a folder whose entries' offsets or inode numbers pass 32 bits (every ext4 folder listed by a
// 32-bit program under a 64-bit kernel), and stat on files past 2 GiB or dated past 2038.
TEST(LargeFileTypes, FileOffsetsInodeNumbersAndTimesHave64Bits) {
  EXPECT_EQ(sizeof(off_t), 8u);
  EXPECT_EQ(sizeof(ino_t), 8u);
  EXPECT_EQ(sizeof(std::time_t), 8u);
  struct stat info {};
  EXPECT_EQ(sizeof(info.st_size), 8u);
  EXPECT_EQ(sizeof(info.st_mtim.tv_sec), 8u);
}

}  // namespace
}  // namespace quilltag::testing
