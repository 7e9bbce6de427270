// quilltag-admin's echo commands on a door folder whose wall is shared over echomail.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "admin_test_support.h"
#include "tests/wall/echo/echo_test_support.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/echo_record.h"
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

TEST_F(AdminEchoTest, EchoCountsTheLinesSkippedAndThePostingsWaitingForExport) {
  Arrive(2, "00000001");
  WriteFile(MessagePath("area", 3), "not a message");
  std::filesystem::last_write_time(  // not a message a tosser is still writing
      MessagePath("area", 3),
      std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10));
  NetworkMessage own;
  own.msgidBoard = own.originBoard = "2:1/1";
  WriteFile(MessagePath("area", 4), own.Bytes());
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  // A posting kept while the area could not be written.
  std::filesystem::rename("area", "area.away");
  EchoRecord record = DecodeEchoRecord(ReadFile(kEchoRecordName));
  record.pending.push_back({851418000, "", "Me", "Kept"});
  WriteFile(kEchoRecordName, EncodeEchoRecord(record));
  Result r = Admin({"echo"});
  ASSERT_EQ(r.status, 1) << r.out;  // the area itself is missing: the tool says so
  std::filesystem::rename("area.away", "area");
  r = Admin({"echo"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("skipped   1 own, 0 blocked, 1 malformed"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("export    1 postings waiting"), std::string::npos) << r.out;
  ASSERT_EQ(Admin({"echo-take"}).status, 0);
  EXPECT_NE(Admin({"echo"}).out.find("export    0 postings waiting"), std::string::npos);
  EXPECT_TRUE(Exists(MessagePath("area", 5)));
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
