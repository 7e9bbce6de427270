#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "door_info_fixture.h"

namespace quilltag::testing {
namespace {

const std::filesystem::path kExamples = std::filesystem::path(QUILLTAG_SOURCE_DIR) / "examples";

struct Example {
  const char* folder;
  std::string userName;
  int16_t commPort;
  int32_t minutes;
  int16_t ansi;
  int32_t speed;  // as SerialOpen gets it
  int16_t useFossil;
};

const std::vector<Example> kExampleTable = {
    {"door32-telnet", "Quill Rider", 7, 52, 1, 115200, 2},
    {"door32-stdio", "Wendell", 2, 23, 0, 38400, 3},
    {"door32-local", "Sysop", 0, 1440, 1, 0, 2},
    {"doorsys", "Marla Pennington", 1, 58, 1, 19200, 0},
    {"dorinfo", "ERNESTO DIAZ", 2, 41, 1, 2400, 0},
    {"chain", "NIGHT OWL", 1, 15, 1, 19200, 1},
};

TEST_F(DoorInfoTest, SampleDescriptionsReadTheirDropFiles) {
  for (const Example& e : kExampleTable) {
    SCOPED_TRACE(e.folder);
    for (const auto& entry : std::filesystem::directory_iterator(kExamples / e.folder)) {
      std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    EXPECT_EQ(door->session.caller.UserName, e.userName);
    EXPECT_EQ(door->session.caller.CommPort, e.commPort);
    EXPECT_EQ(door->session.caller.MinutesLeft, e.minutes);
    EXPECT_EQ(door->session.caller.AnsiState, e.ansi);
    ASSERT_EQ(door->link.Opens().size(), 1u);
    EXPECT_EQ(door->link.Opens()[0].portSpeed, e.speed);
    EXPECT_EQ(door->link.Opens()[0].useFossil, e.useFossil);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove(entry.path());
    }
  }
}

TEST_F(DoorInfoTest, EverySampleIsChecked) {
  std::set<std::string> checked;
  for (const Example& e : kExampleTable) checked.insert(e.folder);
  for (const auto& entry : std::filesystem::directory_iterator(kExamples)) {
    if (!entry.is_directory()) continue;
    EXPECT_TRUE(checked.contains(entry.path().filename().string())) << entry.path();
  }
}

}  // namespace
}  // namespace quilltag::testing
