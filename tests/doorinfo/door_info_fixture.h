#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "door/testing/test_session.h"
#include "doorinfo/door_info_session.h"
#include "platform/failure.h"
#include "session/error_trap.h"
#include "tests/support/temp_folder.h"

namespace quilltag::testing {

// How a ReadDoorInfo run ended.
enum class Ending { kReturned, kErrorTrap, kImmediateExit };

// Runs ReadDoorInfo with the error trap armed, as start-up does.
inline Ending RunReadDoorInfo(Session& s) {
  try {
    RunTrapped(s, [&] { ReadDoorInfo(s); });
  } catch (const SessionEnd&) {
    return Ending::kErrorTrap;
  } catch (const ImmediateExit&) {
    return Ending::kImmediateExit;
  }
  return Ending::kReturned;
}

// Line edits by line number (from 1); a number past the end adds empty lines up to it.
using Edits = std::vector<std::pair<int, std::string>>;

inline void ApplyEdits(std::vector<std::string>& lines, const Edits& edits) {
  for (const auto& [number, text] : edits) {
    if (static_cast<size_t>(number) > lines.size()) lines.resize(number);
    lines[number - 1] = text;
  }
}

// Each test runs in a fresh temporary folder, which is the current folder while it runs.
class DoorInfoTest : public InTempFolder {
 protected:
  // The door reads BBSDEV.DRP from the environment when there is no description: a test that
  // wants it sets it.
  void SetUp() override {
    InTempFolder::SetUp();
    ::unsetenv("BBSDEV_DRP");
  }
  void TearDown() override {
    ::unsetenv("BBSDEV_DRP");
    InTempFolder::TearDown();
  }
  static void WriteBytes(const std::string& name, std::string_view bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  static void WriteLines(const std::string& name, const std::vector<std::string>& lines,
                         std::string_view lineEnd = "\r\n") {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + std::string(lineEnd);
    WriteBytes(name, bytes);
  }

  // A description that reads every value from a five-line drop file.
  static std::vector<std::string> BaseDescription() {
    return {"DROP.TXT", "01 01 30", "02 01 05", "03 01 05", "04 01 01 1 2", "05 01 06", "N81",
            "0",        "0",        "0",        "0"};
  }
  static std::vector<std::string> BaseDrop() { return {"  Joe Caller  ", "1", "45", "1", "2400"}; }

  // Writes LINKTO.BBS and the drop file it names (when that name is usable), each after its
  // edits.
  static void WriteDoorFiles(const Edits& descriptionEdits, const Edits& dropEdits) {
    std::vector<std::string> description = BaseDescription();
    std::vector<std::string> drop = BaseDrop();
    ApplyEdits(description, descriptionEdits);
    ApplyEdits(drop, dropEdits);
    WriteLines("LINKTO.BBS", description);
    WriteLines(description[0], drop);
  }

  // A fresh door on the test doubles for each run.
  std::unique_ptr<TestDoor> NewDoor() { return std::make_unique<TestDoor>(); }

  // Expects the error trap's notice on the local screen, naming the step in force.
  static void ExpectTrapNotice(Ending ending, const TestDoor& door, const std::string& context) {
    EXPECT_EQ(ending, Ending::kErrorTrap);
    EXPECT_EQ(door.RowText(1), "Error Encountered:");
    EXPECT_EQ(door.RowText(2), "Possible: " + context);
    EXPECT_EQ(door.session.caller.CommPort, 0);
    EXPECT_EQ(door.link.Sent(), "");
  }
};

}  // namespace quilltag::testing
