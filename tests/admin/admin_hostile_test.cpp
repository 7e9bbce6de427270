#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "admin_test_support.h"

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

class AdminHostileTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    for (const char* name : {"REDBONE.ANS", "REDBONE.POS"}) {
      fs::copy_file(fs::path(QUILLTAG_SOURCE_DIR) / "themes" / name, name);
    }
  }

  static bool IsLink(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
  }
};

TEST_F(AdminHostileTest, PreviewToStandardOutputWritesOnlyThePicture) {
  Result r = Admin({"preview", "REDBONE", "--sample", "-o", "-"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, 8), kPngSignature);
  EXPECT_EQ(r.out.find("wrote"), std::string::npos);
  EXPECT_FALSE(Exists("-"));
}

// -o never replaces what is not a plain file: a device is written to, a link to a file replaces
// that file and stays a link, anything else is refused with exit 1 and left as it was.
TEST_F(AdminHostileTest, PreviewOutputThatIsNoPlainFile) {
  fs::create_directory("pictures");
  WriteFile("pictures/old.png", "old");
  ASSERT_EQ(::symlink("pictures/old.png", "link.png"), 0);
  ASSERT_EQ(::symlink("pictures/none.png", "dangling.png"), 0);
  ASSERT_EQ(::mkfifo("unread.fifo", 0600), 0);

  Result device = Admin({"preview", "REDBONE", "--sample", "-o", "/dev/null"});
  EXPECT_EQ(device.status, 0) << device.err;
  struct stat null {};
  ASSERT_EQ(::stat("/dev/null", &null), 0);
  EXPECT_TRUE(S_ISCHR(null.st_mode));

  Result link = Admin({"preview", "REDBONE", "--sample", "-o", "link.png"});
  EXPECT_EQ(link.status, 0) << link.err;
  EXPECT_TRUE(IsLink("link.png"));
  EXPECT_EQ(ReadFile("pictures/old.png").substr(0, 8), kPngSignature);
  EXPECT_FALSE(Exists("pictures/old.png.tmp"));

  struct Refused {
    std::string path;
    std::string why;
  };
  const std::vector<Refused> refused = {
      {"pictures", "a folder; not replaced"},
      {"dangling.png", "a link to nothing; not replaced"},
      {"unread.fifo", "a pipe or device that nobody reads; not replaced"},
  };
  for (const Refused& c : refused) {
    SCOPED_TRACE(c.path);
    Result r = Admin({"preview", "REDBONE", "--sample", "-o", c.path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.why), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_TRUE(fs::is_directory("pictures"));
  EXPECT_TRUE(IsLink("dangling.png"));
  EXPECT_FALSE(Exists("pictures/none.png"));
  EXPECT_TRUE(fs::is_fifo("unread.fifo"));
}

// Walls and logs that are no regular files end each command with exit 1 and a message naming
// the file, at once.
TEST_F(AdminHostileTest, CommandsOnPlantedFilesFail) {
  struct PlantedCase {
    const char* label;
    const char* file;
    std::function<void(const char*)> plant;
    std::vector<std::string> args;
    std::string message;
  };
  auto fifo = [](const char* name) { ASSERT_EQ(::mkfifo(name, 0600), 0); };
  auto zero = [](const char* name) { ASSERT_EQ(::symlink("/dev/zero", name), 0); };
  const std::string kFifo = ": not a regular file (a FIFO)\n";
  const std::string kDevice = ": not a regular file (a character device)\n";
  const std::vector<PlantedCase> cases = {
      {"list on a FIFO wall", "Wall.0", fifo, {"list"}, "Wall.0" + kFifo},
      {"clear on a FIFO wall", "Wall.0", fifo, {"clear"}, "Wall.0" + kFifo},
      {"remove on a wall linked to /dev/zero", "Wall.0", zero, {"remove", "3"}, "Wall.0" + kDevice},
      {"log on a log linked to /dev/zero", "QUILLTAG.LOG", zero, {"log"}, "QUILLTAG.LOG" + kDevice},
      {"log on a FIFO log", "QUILLTAG.LOG", fifo, {"log"}, "QUILLTAG.LOG" + kFifo},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.label);
    c.plant(c.file);
    Result r = Admin(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "quilltag-admin: " + c.message);
    fs::remove(c.file);
  }
}

TEST_F(AdminHostileTest, RemoveAndClearThroughALinkKeepTheLink) {
  fs::create_directory("shared");
  std::vector<std::pair<std::string, std::string>> entries;
  for (int k = 1; k <= 10; ++k)
    entries.push_back({"S" + std::to_string(k), "T" + std::to_string(k)});
  WriteFile("shared/Wall.0", Wall(entries));
  ASSERT_EQ(::symlink("shared/Wall.0", "Wall.0"), 0);
  Result removed = Admin({"remove", "10"});
  ASSERT_EQ(removed.status, 0) << removed.err;
  EXPECT_TRUE(IsLink("Wall.0"));
  EXPECT_EQ(ReadFile("shared/Wall.0").substr(80, 13), "S1           ");
  Result cleared = Admin({"clear"});
  ASSERT_EQ(cleared.status, 0) << cleared.err;
  EXPECT_TRUE(IsLink("Wall.0"));
  EXPECT_EQ(ReadFile("shared/Wall.0"),
            Wall(std::vector<std::pair<std::string, std::string>>(10, {"", ""})));
}

}  // namespace
}  // namespace quilltag::testing
