// The wall's file steps under injected system-call failures: this test binary is linked with
// stat and fstat wrapped (tests/CMakeLists.txt), so one chosen call can fail as a broken disk or
// file system fails it. A failed look at a file fails its step: nothing is written as if it had
// succeeded.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/testing/virtual_clock.h"
#include "store/wall_log.h"
#include "store/wall_store.h"
#include "tests/support/temp_folder.h"

namespace {

// Which call fails: the next stat of a path, or fstat of a descriptor open on a file, whose name
// ends with `name`; once, with EIO.
struct StatFault {
  std::string name;
  bool onFstat = false;
  bool armed = false;
  int hits = 0;
};
StatFault g_fault;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool TakeFault(bool fstatCall, const std::string& name) {
  if (!g_fault.armed || g_fault.onFstat != fstatCall || !EndsWith(name, g_fault.name)) return false;
  g_fault.armed = false;
  ++g_fault.hits;
  errno = EIO;
  return true;
}

}  // namespace

bool TakeFstatFault(int fd) {
  if (!g_fault.armed || !g_fault.onFstat) return false;
  char target[PATH_MAX];
  std::string link = "/proc/self/fd/" + std::to_string(fd);
  ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  return length > 0 && TakeFault(true, std::string(target, static_cast<size_t>(length)));
}

// The build asks for 64-bit file sizes and times, so glibc's headers send the code's stat and
// fstat to stat64 and fstat64: both names are wrapped, whichever the code ends up calling.
extern "C" {
int __real_stat(const char* path, struct stat* info);
int __real_fstat(int fd, struct stat* info);
int __real_stat64(const char* path, void* info);
int __real_fstat64(int fd, void* info);

int __wrap_stat(const char* path, struct stat* info) {
  if (path != nullptr && TakeFault(false, path)) return -1;
  return __real_stat(path, info);
}

int __wrap_fstat(int fd, struct stat* info) {
  if (TakeFstatFault(fd)) return -1;
  return __real_fstat(fd, info);
}

int __wrap_stat64(const char* path, void* info) {
  if (path != nullptr && TakeFault(false, path)) return -1;
  return __real_stat64(path, info);
}

int __wrap_fstat64(int fd, void* info) {
  if (TakeFstatFault(fd)) return -1;
  return __real_fstat64(fd, info);
}

#ifdef __USE_TIME_BITS64
// A 32-bit system with 64-bit times (armhf) has calls of their own for them.
int __real___stat64_time64(const char* path, void* info);
int __real___fstat64_time64(int fd, void* info);

int __wrap___stat64_time64(const char* path, void* info) {
  if (path != nullptr && TakeFault(false, path)) return -1;
  return __real___stat64_time64(path, info);
}

int __wrap___fstat64_time64(int fd, void* info) {
  if (TakeFstatFault(fd)) return -1;
  return __real___fstat64_time64(fd, info);
}
#endif
}

namespace quilltag {
namespace {

class NoReport : public StoreReport {
 public:
  void Say(const std::string&, std::string_view) override {}
};

class StatFaultTest : public testing::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    g_fault = StatFault{};
    WallStore store(StoreFolder{}, 0, clock, report);
    ASSERT_TRUE(store.Post({"First", "the first line", "Ann", 0}).posted);
  }
  void TearDown() override {
    g_fault = StatFault{};
    InTempFolder::TearDown();
  }

  testing::VirtualClock clock;
  NoReport report;
};

// The wall file looked at by name under the lock (is the file locked still the one named?), and
// the postings log looked at before the append (its length, to take a cut append back): when
// the look fails, the posting fails and the wall and the log stay as they were.
TEST_F(StatFaultTest, AFailedLookAtTheWallOrTheLogFailsThePosting) {
  struct FaultCase {
    const char* label;
    std::string name;
    bool onFstat;
  };
  const std::vector<FaultCase> cases = {
      {"stat of the wall file", "/Wall.0", false},
      {"fstat of the postings log", std::string("/") + kPostingsLogName, true},
  };
  for (const FaultCase& c : cases) {
    SCOPED_TRACE(c.label);
    const std::string wall = ReadFile("Wall.0");
    const std::string log = ReadFile(kPostingsLogName);
    ASSERT_FALSE(log.empty());
    g_fault = StatFault{c.name, c.onFstat, true, 0};
    clock.Advance(60);
    WallStore store(StoreFolder{}, 0, clock, report);
    EXPECT_THROW(store.Post({"Second", "a line that must not stand", "Bob", 0}), DoorFailure);
    EXPECT_EQ(g_fault.hits, 1) << "the fault was not met";
    EXPECT_EQ(ReadFile(kPostingsLogName).find("a line that must not stand"), std::string::npos);
    if (!c.onFstat) {
      EXPECT_EQ(ReadFile("Wall.0"), wall);
    }
  }
}

}  // namespace
}  // namespace quilltag
