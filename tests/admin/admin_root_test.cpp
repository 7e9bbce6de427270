// quilltag-admin started by root in a door folder that belongs to the BBS's user: everything in
// the folder is that user's to plant (a hook, links in place of the wall, its history and logs),
// so the tool does its work as that user or not at all, and init follows no link and gives away
// nothing it did not make.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "admin_test_support.h"
#include "store/echo/message_area.h"
#include "tests/wall/echo/echo_test_support.h"

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

struct RunResult {
  int status;
  std::string err;
};

uid_t OwnerOf(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_uid;
}

// Root at work in a folder of the BBS's user ("nobody", as the machine has it).
class RootToolTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "the tool started as root needs root";
    const passwd* entry = ::getpwnam("nobody");
    ASSERT_NE(entry, nullptr) << "the machine has no user nobody";
    bbsUser = entry->pw_uid;
    bbsGroup = entry->pw_gid;
    // The BBS's user reaches its door folder (and its hook) through the test's folder.
    ASSERT_EQ(::chmod(Folder().c_str(), 0755), 0);
  }

  // Hands every file under the folder, and the folder, to the BBS's user (links too, as that user
  // would have made them).
  void GiveToBbsUser(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
      ASSERT_EQ(::lchown(entry.path().c_str(), bbsUser, bbsGroup), 0) << entry.path();
    }
    ASSERT_EQ(::chown(folder.c_str(), bbsUser, bbsGroup), 0);
  }

  // A door folder sharing wall 0 over an echomail area that holds one new message.
  void SharedWallFolder(const fs::path& door) {
    fs::create_directories(door / "area");
    WriteFile(door / "QTECHO.CFG", "AREA area\nADDRESS 2:1/1\nORIGIN Quill\nWALL 0\n");
    NetworkMessage m;
    m.text = "a remote board's words";
    WriteFile(MessagePath((door / "area").string(), 2), m.Bytes());
  }

  static void WriteFile(const fs::path& name, const std::string& bytes) {
    InTempFolder::WriteFile(name.string(), bytes);
  }

  // Runs the built tool as its own process (as root); its status and what it wrote on standard
  // error.
  RunResult Run(const std::vector<std::string>& args) {
    std::string errFile = (Folder() / "stderr.txt").string();
    pid_t child = ::fork();
    if (child == 0) {
      int null = ::open("/dev/null", O_WRONLY);
      int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(null, 1);
      ::dup2(err, 2);
      std::vector<std::string> copies = args;
      std::string program = QUILLTAG_ADMIN_BINARY;
      std::vector<char*> argv{program.data()};
      for (std::string& arg : copies) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    int status = WaitForChild(child);
    return {status, ReadFile(errFile)};
  }

  // A whole wall of ten lines.
  static std::string TenLines(const std::string& whose) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (int k = 1; k <= 10; ++k) entries.push_back({"Sig" + std::to_string(k), whose + " line"});
    return Wall(entries);
  }

  uid_t bbsUser = 0;
  gid_t bbsGroup = 0;
};

// The hook runs on its own after the tool has ended: it says its user number through a pipe the
// test waits on.
TEST_F(RootToolTest, TheHookOfTheFolderRunsAsItsOwner) {
  SharedWallFolder("door");
  WriteFile("door/hook.sh", "#!/bin/sh\ncat >/dev/null\nid -u > \"$(dirname \"$0\")/uid.fifo\"\n");
  ASSERT_EQ(::chmod("door/hook.sh", 0755), 0);
  ASSERT_EQ(::mkfifo("door/uid.fifo", 0600), 0);
  WriteFile("door/QTHOOK.CFG", "COMMAND " + (Folder() / "door/hook.sh").string() + "\n");
  GiveToBbsUser("door");
  // Open at both ends here, so that the hook's write never waits and the wait below ends on it.
  int said = ::open("door/uid.fifo", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(said, 0);

  RunResult r = Run({"--dir", "door", "echo-take"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(OwnerOf("door/Wall.0"), bbsUser);
  pollfd waiting{said, POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 120 * 1000), 1)
      << "the hook never said who it ran as: " << ReadFile("door/QTDIAG.LOG");
  char uid[32] = {};
  ASSERT_GT(::read(said, uid, sizeof uid - 1), 0);
  ::close(said);
  EXPECT_EQ(std::string(uid), std::to_string(bbsUser) + "\n");
}

// Links the BBS's user left in place of the files root's tool writes, to root's files (which
// must stay as they are) or to nothing (which must stay nothing).
TEST_F(RootToolTest, LinksPlantedInTheFolderNeverLeadRootsWrites) {
  const std::string rootsFile = "root's own file\n";
  struct Case {
    const char* link;
    bool dangling;
    std::vector<std::string> command;
  };
  int n = 0;
  for (const Case& c : {
           Case{"Wall.0", false, {"clear"}},
           Case{"Wall.0", false, {"remove", "1"}},
           Case{"QTHIST.0", false, {"echo-take"}},
           Case{"QTHIST.0", true, {"echo-take"}},
           Case{"QUILLTAG.LOG", false, {"echo-take"}},
           Case{"QUILLTAG.LOG", true, {"echo-take"}},
           Case{"QTADMIN.LOG", false, {"block", "--caller", "\";touch /tmp/x;\""}},
           Case{"QTADMIN.LOG", true, {"block", "--caller", "Troll"}},
           Case{"QTADMIN.LOG", false, {"remove", "1"}},
       }) {
    std::string door = "door" + std::to_string(++n);
    std::string target = (Folder() / ("root" + std::to_string(n))).string();
    SCOPED_TRACE(std::string(c.link) + " -> " + target + ", " + c.command[0]);
    SharedWallFolder(door);
    if (std::string(c.link) != "Wall.0") {
      WriteFile(door + "/Wall.0", TenLines("the door's"));
    }
    if (!c.dangling) {
      WriteFile(target, c.link == std::string("Wall.0") ? TenLines("root's") : rootsFile);
    }
    std::string before = ReadFile(target);
    fs::create_symlink(target, fs::path(door) / c.link);
    GiveToBbsUser(door);

    std::vector<std::string> args = {"--dir", door};
    args.insert(args.end(), c.command.begin(), c.command.end());
    Run(args);
    if (c.dangling) {
      EXPECT_FALSE(fs::exists(target)) << "made through a dangling link";
    } else {
      EXPECT_EQ(ReadFile(target), before);
      EXPECT_EQ(OwnerOf(target), 0u);
    }
  }
}

// A wall shared the documented way, Wall.0 a link to the wall of another folder of the same
// user, is still changed through the link: root works as that user, who may write it.
TEST_F(RootToolTest, AWallSharedByALinkIsStillChangedThroughIt) {
  fs::create_directories("shared");
  WriteFile("shared/Wall.0", TenLines("the shared"));
  fs::create_directories("door");
  fs::create_symlink(Folder() / "shared/Wall.0", "door/Wall.0");
  GiveToBbsUser("shared");
  GiveToBbsUser("door");

  RunResult r = Run({"--dir", "door", "remove", "10"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::is_symlink("door/Wall.0"));
  EXPECT_EQ(ReadFile("shared/Wall.0").find("Sig10"), std::string::npos);
  EXPECT_NE(ReadFile("shared/Wall.0").find("Sig9"), std::string::npos);
  EXPECT_EQ(OwnerOf("shared/Wall.0"), bbsUser);
}

// Where root cannot become the folder's owner, it does nothing there and says what to run.
TEST_F(RootToolTest, RefusesWhereItCannotBecomeTheOwner) {
  uid_t stranger = 4242;
  while (::getpwuid(stranger) != nullptr) ++stranger;
  struct Case {
    uid_t owner;
    mode_t mode;
    const char* says;
  };
  for (const Case& c : {
           Case{stranger, 0755, "belongs to user number "},
           Case{0, 0775, "belongs to root, but other users may write it (mode 0775)"},
           Case{0, 0757, "belongs to root, but other users may write it (mode 0757)"},
       }) {
    SCOPED_TRACE(c.says);
    fs::remove_all("door");
    fs::create_directory("door");
    ASSERT_EQ(::chown("door", c.owner, c.owner), 0);
    ASSERT_EQ(::chmod("door", c.mode), 0);
    RunResult r = Run({"--dir", "door", "block", "--caller", "Troll"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("runuser -u USER -- quilltag-admin --dir door block --caller Troll"),
              std::string::npos)
        << r.err;
    EXPECT_TRUE(fs::is_empty("door"));
  }
  // Root's own folder, written by root alone, is root's to serve.
  fs::remove_all("door");
  fs::create_directory("door");
  ASSERT_EQ(::chmod("door", 0755), 0);
  RunResult r = Run({"--dir", "door", "block", "--caller", "Troll"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(OwnerOf("door/QTBLOCK.CFG"), 0u);
}

class RootInitTest : public RootToolTest {
 protected:
  void SetUp() override {
    RootToolTest::SetUp();
    ::setenv("QUILLTAG_DATA", QUILLTAG_SOURCE_DIR, 1);
  }
  void TearDown() override {
    ::unsetenv("QUILLTAG_DATA");
    RootToolTest::TearDown();
  }
  std::string BbsUserName() const { return ::getpwuid(bbsUser)->pw_name; }
};

// The BBS's user may put a link where root will make the door folder, or on the way to it: init
// makes nothing through it and gives nothing away.
TEST_F(RootInitTest, ALinkForTheFolderIsRefused) {
  fs::create_directories("roots");
  WriteFile("roots/keep", "root's");
  fs::create_directories("home");
  fs::create_symlink(Folder() / "roots", "home/door");
  GiveToBbsUser("home");
  for (const char* dir : {"home/door", "home/door/sub"}) {
    SCOPED_TRACE(dir);
    Result r = Admin({"init", dir, "--user", BbsUserName()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("home/door is a symbolic link"), std::string::npos) << r.err;
    EXPECT_EQ(OwnerOf("roots"), 0u);
    EXPECT_EQ(fs::directory_iterator("roots")->path().filename(), "keep");
    EXPECT_EQ(std::distance(fs::directory_iterator("roots"), fs::directory_iterator()), 1);
  }
  // A link only root could have put there is a way like any other.
  fs::create_directories("real/door");
  fs::create_symlink(Folder() / "real", "way");
  Result r = Admin({"init", "way/door", "--user", BbsUserName()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_TRUE(fs::exists("real/door/QTW.DAT"));
}

// Hard links the BBS's user made in its folder to root's files keep their owner: init gives away
// only what it made.
TEST_F(RootInitTest, HardLinksInTheFolderKeepTheirOwner) {
  fs::create_directories("door");
  WriteFile("shadow", "root's");
  WriteFile("passwd", "root's");
  ASSERT_EQ(::link("shadow", "door/Wall.0"), 0);
  ASSERT_EQ(::link("passwd", "door/QUILLTAG.LOG"), 0);
  ASSERT_EQ(::chown("door", bbsUser, bbsGroup), 0);

  Result r = Admin({"init", "door", "--user", BbsUserName()});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(OwnerOf("shadow"), 0u);
  EXPECT_EQ(OwnerOf("passwd"), 0u);
  EXPECT_EQ(OwnerOf("door/QTW.DAT"), bbsUser);
  EXPECT_NE(r.out.find("does not own them: QUILLTAG.LOG Wall.0"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quilltag::testing
