#include <cstdlib>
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
  int32_t seconds;
  int16_t ansi;
  int32_t speed;  // as SerialOpen gets it
  int16_t useFossil;
  int16_t utf8Caller = 0;
};

const std::vector<Example> kExampleTable = {
    {"door32-telnet", "Quill Rider", 7, 52, 30, 1, 115200, 2},
    {"door32-raw-socket", "Night Heron", 9, 41, 30, 1, 115200, 4},
    // Handle -1 on the stdio link: a caller.
    {"door32-stdio", "Wendell", 1, 23, 30, 0, 38400, 3},
    {"door32-local", "Sysop", 0, 1440, 30, 1, 0, 2},
    {"doorsys", "Marla Pennington", 1, 58, 30, 1, 19200, 0},
    {"dorinfo", "ERNESTO DIAZ", 2, 41, 30, 1, 2400, 0},
    // 2730.000 seconds.
    {"chain", "NIGHT OWL", 1, 45, 30, 1, 19200, 1},
    // No description: BBSDEV_DRP names the file; no forced logoff, UTF-8.
    {"bbsdev", "\x8fsa Lindqvist", 1, 15, 30, 1, 0, 3, 1},
};

TEST_F(DoorInfoTest, SampleDescriptionsReadTheirDropFiles) {
  for (const Example& e : kExampleTable) {
    SCOPED_TRACE(e.folder);
    for (const auto& entry : std::filesystem::directory_iterator(kExamples / e.folder)) {
      std::filesystem::copy_file(entry.path(), entry.path().filename(),
                                 std::filesystem::copy_options::overwrite_existing);
    }
    if (std::filesystem::exists("BBSDEV.DRP")) {
      ::setenv("BBSDEV_DRP", (std::filesystem::current_path() / "BBSDEV.DRP").c_str(), 1);
    }
    auto door = NewDoor();
    ASSERT_EQ(RunReadDoorInfo(door->session), Ending::kReturned);
    ::unsetenv("BBSDEV_DRP");
    EXPECT_EQ(door->session.caller.UserName, e.userName);
    EXPECT_EQ(door->session.caller.CommPort, e.commPort);
    EXPECT_EQ(door->session.caller.MinutesLeft, e.minutes);
    EXPECT_EQ(door->session.caller.SecondsLeft, e.seconds);
    EXPECT_EQ(door->session.caller.AnsiState, e.ansi);
    EXPECT_EQ(door->session.options.Utf8Caller, e.utf8Caller);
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
    // hooks/ holds programs for QTHOOK.CFG, no door-file sample (tested end to end).
    if (!entry.is_directory() || entry.path().filename() == "hooks") continue;
    EXPECT_TRUE(checked.contains(entry.path().filename().string())) << entry.path();
  }
}

}  // namespace
}  // namespace quilltag::testing
