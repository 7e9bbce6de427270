// quilltag-admin's echo commands on a door folder whose wall is shared over echomail.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "admin_test_support.h"
#include "tests/wall/echo/echo_test_support.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/message_area.h"

namespace quilltag::testing {
namespace {

class AdminEchoTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    std::filesystem::create_directory("area");
    WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nORIGIN Quill\nWALL 4\n");
  }
  void Arrive(uint32_t number, const std::string& serial) {
    NetworkMessage m;
    m.serial = serial;
    m.text = "Network line " + serial;
    WriteFile(MessagePath("area", number), m.Bytes());
  }
};

TEST_F(AdminEchoTest, TakeBringsNewMessagesOntoTheSharedWallAndEchoShowsWhatIsLeft) {
  Arrive(2, "00000001");
  Arrive(3, "00000002");
  Result r = Admin({"echo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("address   2:1/1"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("wall      Wall.4"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2 in the area, 2 not yet read"), std::string::npos) << r.out;

  r = Admin({"echo-take"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "Wall.4: new postings taken in\n");
  EXPECT_EQ(ReadFile("Wall.4").substr(9 * 80 + 13, 21), "Network line 00000002");
  EXPECT_NE(Admin({"echo"}).out.find("2 in the area, 0 not yet read"), std::string::npos);
  EXPECT_EQ(Admin({"echo-take"}).out, "Wall.4: no new postings\n");
}

// As root, the files echo-take makes or replaces stay the door user's: the folder's for new ones,
// the old file's owner, group and mode for replaced ones.
TEST_F(AdminEchoTest, TakeAsRootLeavesTheFilesToTheDoorsUser) {
  ASSERT_EQ(::chown(".", kDoorUser, kDoorGroup), 0);
  Arrive(2, "00000001");
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  Arrive(3, "00000002");
  ASSERT_EQ(::chown(kEchoRecordName, kDoorUser + 1, kDoorGroup + 1), 0);
  ASSERT_EQ(::chmod(kEchoRecordName, 0604), 0);
  ASSERT_EQ(Admin({"echo-take"}).status, 0);

  struct Expected {
    const char* file;
    uid_t user;
    gid_t group;
  };
  for (const Expected& e : {Expected{"Wall.4", kDoorUser, kDoorGroup},
                            Expected{kEchoRecordName, kDoorUser + 1, kDoorGroup + 1}}) {
    struct stat info {};
    ASSERT_EQ(::stat(e.file, &info), 0) << e.file;
    EXPECT_EQ(info.st_uid, e.user) << e.file;
    EXPECT_EQ(info.st_gid, e.group) << e.file;
  }
  struct stat record {};
  ASSERT_EQ(::stat(kEchoRecordName, &record), 0);
  EXPECT_EQ(record.st_mode & 07777, 0604u);
}

TEST_F(AdminEchoTest, WithoutAConfigurationBothCommandsSaySo) {
  std::filesystem::remove(kEchoConfigName);
  for (const char* command : {"echo", "echo-take"}) {
    Result r = Admin({command});
    EXPECT_EQ(r.status, 1) << command;
    EXPECT_NE(r.err.find("no QTECHO.CFG"), std::string::npos) << r.err;
  }
  EXPECT_FALSE(Exists("Wall.4"));
}

}  // namespace
}  // namespace quilltag::testing
