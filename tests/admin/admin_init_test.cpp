// quilltag-admin init: a door folder made from the installed files, a folder in use kept as it
// is, and the door's user given the files the door writes and nothing else.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

#include "admin_test_support.h"
#include "wall/theme.h"

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

// The user a BBS runs its doors as, when the tests run as root.
constexpr uid_t kBbsUser = 65534;

// Every file under a folder, by its path inside it, with its bytes; the hidden ones
// (.gitattributes) only when asked for.
std::map<std::string, std::string> Tree(const fs::path& root, bool hidden = true) {
  std::map<std::string, std::string> files;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_regular_file()) continue;
    if (!hidden && entry.path().filename().string().front() == '.') continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    files[fs::relative(entry.path(), root).string()] = bytes.str();
  }
  return files;
}

uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_uid;
}

class InitTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    ::setenv("QUILLTAG_DATA", QUILLTAG_SOURCE_DIR, 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLTAG_DATA");
    AdminTest::TearDown();
  }

  // What a fresh door folder holds: the themes, the default catalogue and the samples.
  static std::map<std::string, std::string> FreshFolder() {
    fs::path source = QUILLTAG_SOURCE_DIR;
    std::map<std::string, std::string> files = Tree(source / "themes", false);
    files["QTW.DAT"] = std::string(DefaultCatalogue());
    for (const auto& [name, bytes] : Tree(source / "examples", false)) {
      files["examples/" + name] = bytes;
    }
    return files;
  }

  static std::string BbsUserName() {
    passwd* entry = ::getpwuid(kBbsUser);
    return entry != nullptr ? entry->pw_name : "";
  }
};

TEST_F(InitTest, MakesAFolderFromTheInstalledFilesAndAgainChangesNothing) {
  Result r = Admin({"init", "bbs/doors/quilltag"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> fresh = FreshFolder();
  EXPECT_EQ(Tree("bbs/doors/quilltag"), fresh);
  EXPECT_EQ(fresh.count("SEAFLOOR.ANS"), 1u);
  EXPECT_EQ(fresh.count("examples/door32-telnet/LINKTO.BBS"), 1u);
  std::string dir = (Folder() / "bbs/doors/quilltag").string();
  EXPECT_NE(r.out.find(std::to_string(fresh.size()) + " files added"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("cp " + dir + "/examples/door32-telnet/LINKTO.BBS " + dir + "/LINKTO.BBS"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("quilltag-admin --dir " + dir + " check"), std::string::npos) << r.out;

  r = Admin({"init", "bbs/doors/quilltag"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("0 files added"), std::string::npos) << r.out;
  EXPECT_EQ(Tree("bbs/doors/quilltag"), fresh);
}

// A folder in use: the sysop's own theme, catalogue, description, wall and log, and a sample
// edited in place, all stay byte for byte; only what is missing is added.
TEST_F(InitTest, KeepsEveryFileAlreadyThere) {
  fs::create_directories("door/examples/door32-telnet");
  std::map<std::string, std::string> own = {
      {"SEAFLOOR.ANS", "\x1b[2Jthe sysop's own backdrop"},
      {"QTW.DAT", "0 SEAFLOOR\r\n"},
      {"LINKTO.BBS", "/bbs/node1/door32.sys\r\n"},
      {"Wall.0", std::string(800, 'w')},
      {"QUILLTAG.LOG", "12-24-1996 - 10:00:00 - Conversation 0 - Dora\r\n"},
      {"examples/door32-telnet/LINKTO.BBS", "edited\r\n"},
  };
  for (const auto& [name, bytes] : own) WriteFile("door/" + name, bytes);

  Result r = Admin({"init", "door"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> expected = FreshFolder();
  for (const auto& [name, bytes] : own) expected[name] = bytes;
  EXPECT_EQ(Tree("door"), expected);
  EXPECT_NE(r.out.find("3 already there and kept"), std::string::npos) << r.out;
}

// The door's user gets the folder and what init made that the door writes; a file of the door's
// that was already there is left as it is (it may be a link to a file elsewhere), and named.
TEST_F(InitTest, TheDoorsUserGetsTheFolderAndWhatInitMadeForTheDoorOnly) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing files to another user needs root";
  std::string user = BbsUserName();
  ASSERT_FALSE(user.empty());
  fs::create_directories("door");
  WriteFile("door/Wall.0", std::string(800, ' '));
  WriteFile("door/Wall.3", std::string(800, ' '));
  WriteFile("door/QUILLTAG.LOG", "");
  WriteFile("door/LINKTO.BBS", "DOOR32.SYS\r\n");

  Result r = Admin({"init", "door", "--user", user});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("(owned by " + user + ")"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("runuser -u " + user + " -- quilltag-admin --dir"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("sudo"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("belongs to root"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("does not own them: QUILLTAG.LOG Wall.0 Wall.3"), std::string::npos)
      << r.out;
  for (const char* name : {"", "QTW.DAT"}) {
    EXPECT_EQ(OwnerOf(fs::path("door") / name), kBbsUser) << name;
  }
  for (const char* name : {"Wall.0", "Wall.3", "QUILLTAG.LOG", "SEAFLOOR.ANS", "SEAFLOOR.POS",
                           "LINKTO.BBS", "examples", "examples/door32-stdio/LINKTO.BBS"}) {
    EXPECT_EQ(OwnerOf(fs::path("door") / name), 0u) << name;
  }
}

// The sample hooks are programs: they keep their run bits; the rest stays plain.
TEST_F(InitTest, TheSampleProgramsKeepTheirRunBits) {
  ASSERT_EQ(Admin({"init", "door"}).status, 0);
  struct Case {
    const char* file;
    bool runs;
  };
  for (const Case& c :
       {Case{"examples/hooks/log-line.sh", true}, Case{"examples/hooks/discord-webhook.sh", true},
        Case{"examples/door32-stdio/LINKTO.BBS", false}, Case{"QTW.DAT", false}}) {
    struct stat info {};
    ASSERT_EQ(::stat((fs::path("door") / c.file).c_str(), &info), 0) << c.file;
    EXPECT_EQ((info.st_mode & S_IXUSR) != 0, c.runs) << c.file;
  }
}

TEST_F(InitTest, WithoutAUserARootFolderIsNamedAsOneNoDoorCanPostIn) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root makes root's folders";
  Result r = Admin({"init", "door"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("The folder belongs to root"), std::string::npos) << r.out;
}

// The door's user may write into a folder init runs over again as root: a link it left there in
// place of a file init writes or hands over leads nowhere.
TEST_F(InitTest, LinksInTheFolderAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "handing files to another user needs root";
  fs::create_directories("door");
  WriteFile("victim", "root's own file");
  for (const char* name : {"QTW.DAT", "Wall.0", "QUILLTAG.LOG", "SEAFLOOR.ANS"}) {
    fs::create_symlink("../victim", fs::path("door") / name);
  }
  Result r = Admin({"init", "door", "--user", BbsUserName()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadFile("victim"), "root's own file");
  EXPECT_EQ(OwnerOf("victim"), 0u);
  for (const char* name : {"QTW.DAT", "Wall.0", "QUILLTAG.LOG", "SEAFLOOR.ANS"}) {
    EXPECT_TRUE(fs::is_symlink(fs::path("door") / name)) << name;
  }

  // A link in place of the samples' folder: init stops rather than write through it.
  fs::create_directories("elsewhere");
  fs::create_directories("other");
  fs::create_symlink("../elsewhere", "other/examples");
  r = Admin({"init", "other"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("other/examples"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty("elsewhere"));
}

TEST_F(InitTest, RefusesWhatItCannotDo) {
  fs::create_directories("empty");
  struct Case {
    std::vector<std::string> args;
    const char* data;
    int status;
    const char* says;
  };
  for (const Case& c : {
           Case{{"init"}, QUILLTAG_SOURCE_DIR, 2, "init: DIR is missing"},
           Case{{"init", "door", "--user"}, QUILLTAG_SOURCE_DIR, 2, "needs a value"},
           Case{{"list", "--user", "bbs"},
                QUILLTAG_SOURCE_DIR,
                2,
                "option --user does not apply to list"},
           Case{{"init", "door", "--user", "no-such-user-here"},
                QUILLTAG_SOURCE_DIR,
                1,
                "no user 'no-such-user-here' on this machine"},
           Case{{"init", "door"}, "empty", 1, "no themes and examples in empty"},
       }) {
    SCOPED_TRACE(c.says);
    ::setenv("QUILLTAG_DATA", c.data, 1);
    Result r = Admin(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("door"));
  }
}

// A data folder of the sysop's own (QUILLTAG_DATA): the .ANS and .POS files of themes/ (in any
// case) and everything under examples/ but hidden names and what is no file or folder.
TEST_F(InitTest, TakesOnlyThemesAndExamplesFromTheDataFolder) {
  fs::create_directories("data/themes");
  fs::create_directories("data/examples/sub");
  fs::create_directories("data/examples/.git");
  WriteFile("data/themes/MINE.ANS", "art");
  WriteFile("data/themes/mine.pos", "1\n2\n");
  WriteFile("data/themes/NOTES.txt", "notes");
  WriteFile("data/examples/sub/LINKTO.BBS", "DOOR32.SYS\n");
  WriteFile("data/examples/.git/config", "x");
  WriteFile("data/examples/.hidden", "x");
  ASSERT_EQ(::mkfifo("data/examples/pipe", 0600), 0);
  ::setenv("QUILLTAG_DATA", "data", 1);
  Result r = Admin({"init", "door"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::map<std::string, std::string> expected = {
      {"MINE.ANS", "art"},
      {"mine.pos", "1\n2\n"},
      {"QTW.DAT", std::string(DefaultCatalogue())},
      {"examples/sub/LINKTO.BBS", "DOOR32.SYS\n"},
  };
  EXPECT_EQ(Tree("door"), expected);
  EXPECT_FALSE(fs::exists("door/examples/pipe"));
  EXPECT_NE(r.out.find("4 files added"), std::string::npos) << r.out;
}

// What init cannot make is a failure that names it.
TEST_F(InitTest, AFolderItCannotMakeFailsNamingIt) {
  struct Case {
    const char* label;
    std::function<void()> arrange;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a file where the door folder goes", [this] { WriteFile("door", "a file"); }, "door"},
      {"a file where examples/ goes",
       [this] {
         fs::create_directories("door");
         WriteFile("door/examples", "a file");
       },
       "door/examples"},
      {"themes without examples",
       [] {
         fs::create_directories("data/themes");
         std::ofstream("data/themes/A.ANS") << "art";
         ::setenv("QUILLTAG_DATA", "data", 1);
       },
       "no themes and examples in data"},
      {"examples without a theme",
       [] {
         fs::create_directories("data/themes");
         fs::create_directories("data/examples");
         std::ofstream("data/themes/README") << "no theme";
         ::setenv("QUILLTAG_DATA", "data", 1);
       },
       "no themes and examples in data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    fs::remove_all("door");
    fs::remove_all("data");
    ::setenv("QUILLTAG_DATA", QUILLTAG_SOURCE_DIR, 1);
    c.arrange();
    Result r = Admin({"init", "door"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
}

}  // namespace
}  // namespace quilltag::testing
