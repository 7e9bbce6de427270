#include "platform/kept_file_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

// Reads as if the file had been left alone for a while: its copy is kept.
double Later() {
  return KeptFileCopy::RealNow() + 10 * KeptFileCopy::kSettleSeconds;
}

class KeptFileCopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "kept-copy-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    path_ = dir_ + "/BACK.ANS";
  }
  void TearDown() override { fs::remove_all(dir_); }
  void Write(const std::string& bytes, const std::string& path = {}) {
    std::ofstream(path.empty() ? path_ : path, std::ios::binary) << bytes;
  }

  std::string dir_;
  std::string path_;
};

TEST_F(KeptFileCopyTest, FileLeftAloneIsReadFromDiskOnce) {
  Write("backdrop bytes");
  KeptFileCopy copy(Later);
  EXPECT_EQ(copy.Read(path_, 1024), "backdrop bytes");
  EXPECT_EQ(copy.Read(path_, 1024), "backdrop bytes");
  EXPECT_EQ(copy.DiskReads(), 1u);
}

TEST_F(KeptFileCopyTest, FileJustWrittenIsReadAfreshEveryTime) {
  Write("fresh");
  KeptFileCopy copy;
  EXPECT_EQ(copy.Read(path_, 1024), "fresh");
  EXPECT_EQ(copy.Read(path_, 1024), "fresh");
  EXPECT_EQ(copy.DiskReads(), 2u);
}

// Whatever is done to a file after its copy was kept, the next read shows the file as it is now.
TEST_F(KeptFileCopyTest, EveryChangeIsSeen) {
  struct Change {
    const char* what;
    std::function<void()> make;
    std::string now;
  };
  const std::vector<Change> changes = {
      {"rewritten in place, same size", [&] { Write("BACKDROP"); }, "BACKDROP"},
      {"rewritten, the modification time put back",
       [&] {
         struct stat before {};
         ASSERT_EQ(::stat(path_.c_str(), &before), 0);
         Write("BACKDROP");
         timespec times[2] = {before.st_atim, before.st_mtim};
         ASSERT_EQ(::utimensat(AT_FDCWD, path_.c_str(), times, 0), 0);
       },
       "BACKDROP"},
      {"replaced by a rename",
       [&] {
         Write("new file", dir_ + "/NEW");
         ASSERT_EQ(std::rename((dir_ + "/NEW").c_str(), path_.c_str()), 0);
       },
       "new file"},
      {"grown", [&] { std::ofstream(path_, std::ios::app) << "+more"; }, "backdrop+more"},
      {"cut short", [&] { ASSERT_EQ(::truncate(path_.c_str(), 4), 0); }, "back"},
  };
  for (const Change& c : changes) {
    SCOPED_TRACE(c.what);
    Write("backdrop");
    KeptFileCopy copy(Later);
    EXPECT_EQ(copy.Read(path_, 1024), "backdrop");
    EXPECT_EQ(copy.Read(path_, 1024), "backdrop");
    c.make();
    EXPECT_EQ(copy.Read(path_, 1024), c.now);
    EXPECT_EQ(copy.DiskReads(), 2u);
  }
}

// A kept copy never stands in for a file that is gone or has become something else: the read
// fails as reading the file itself fails.
TEST_F(KeptFileCopyTest, FileGoneOrNoLongerRegularFails) {
  struct Case {
    const char* what;
    std::function<void()> make;
    std::string failure;
  };
  const std::vector<Case> cases = {
      {"removed", [&] { ASSERT_EQ(std::remove(path_.c_str()), 0); },
       "open " + path_ + ": No such file or directory"},
      {"a FIFO now",
       [&] {
         ASSERT_EQ(std::remove(path_.c_str()), 0);
         ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
       },
       path_ + ": not a regular file (a FIFO)"},
      {"past the cap", [&] { Write(std::string(2048, 'x')); }, path_ + ": larger than 1 KB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write("backdrop");
    KeptFileCopy copy(Later);
    EXPECT_EQ(copy.Read(path_, 1024), "backdrop");
    c.make();
    try {
      copy.Read(path_, 1024);
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), c.failure);
    }
    std::remove(path_.c_str());
  }
}

TEST_F(KeptFileCopyTest, AnotherFileIsReadFromDisk) {
  Write("first");
  Write("second", dir_ + "/OTHER.ANS");
  KeptFileCopy copy(Later);
  EXPECT_EQ(copy.Read(path_, 1024), "first");
  EXPECT_EQ(copy.Read(dir_ + "/OTHER.ANS", 1024), "second");
  EXPECT_EQ(copy.Read(path_, 1024), "first");
  EXPECT_EQ(copy.DiskReads(), 3u);
}

}  // namespace
}  // namespace quilltag
