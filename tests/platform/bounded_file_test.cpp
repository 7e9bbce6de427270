#include "platform/bounded_file.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/failure.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

class BoundedFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "bounded-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(Path(name), std::ios::binary) << bytes;
    return Path(name);
  }

  // The failure's text, or "read N bytes" when the file was read.
  static std::string Outcome(const std::string& path, size_t cap) {
    try {
      return "read " + std::to_string(ReadBoundedFile(path, cap).size()) + " bytes";
    } catch (const DoorFailure& failure) {
      return failure.what();
    }
  }

  fs::path dir_;
};

TEST_F(BoundedFileTest, OnlyRegularFilesWithinTheCapAreRead) {
  Write("exact", std::string(100, 'x'));
  Write("over", std::string(101, 'x'));
  Write("empty", "");
  ASSERT_EQ(::symlink("exact", Path("link").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", Path("zero").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", Path("dangling").c_str()), 0);
  ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0600), 0);
  fs::create_directory(Path("folder"));
  int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string socketPath = Path("socket");
  ASSERT_LT(socketPath.size(), sizeof address.sun_path);
  socketPath.copy(address.sun_path, socketPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

  struct Case {
    std::string name;
    std::string outcome;  // after the path and ": ", or the bytes read
  };
  const std::vector<Case> cases = {
      {"exact", "read 100 bytes"},
      {"empty", "read 0 bytes"},
      {"link", "read 100 bytes"},
      {"over", "larger than 100 bytes"},
      {"zero", "not a regular file (a character device)"},
      {"fifo", "not a regular file (a FIFO)"},
      {"folder", "not a regular file (a folder)"},
      {"missing", "No such file or directory"},
      {"dangling", "No such file or directory"},
      {"socket", "No such device or address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string outcome = Outcome(Path(c.name), 100);
    if (c.outcome.rfind("read ", 0) == 0) {
      EXPECT_EQ(outcome, c.outcome);
    } else {
      EXPECT_NE(outcome.find(Path(c.name) + ": " + c.outcome), std::string::npos) << outcome;
    }
  }
  ::close(sock);
}

TEST_F(BoundedFileTest, CapsAreNamedPlainly) {
  EXPECT_EQ(CapText(64 * 1024), "64 KB");
  EXPECT_EQ(CapText(1024 * 1024), "1 MB");
  EXPECT_EQ(CapText(100), "100 bytes");
  EXPECT_EQ(CapText(1536), "1536 bytes");
}

// A file that grows while it is read fails at the cap instead of being taken in whole.
TEST_F(BoundedFileTest, AFileGrowingWhileReadStopsAtTheCap) {
  std::string path = Write("growing", std::string(50, 'x'));
  FileHandle file = OpenRegularFile(path);
  EXPECT_EQ(CheckedSize(file.Get(), path, 100), 50u);
  Write("growing", std::string(5000, 'y'));  // the same file, truncated and refilled
  EXPECT_THROW(ReadCapped(file.Get(), path, 100), DoorFailure);
}

}  // namespace
}  // namespace quilltag
