#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/process_facts.h"

namespace quilltag::testing {

// A fresh folder of the system's temporary files for each test, removed afterwards; built with
// the standard library alone, so that the same tests run on Linux and on Windows.
class InOsTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    static int made = 0;
    std::filesystem::path base = std::filesystem::temp_directory_path();
    folder_ =
        base / ("quilltag-os-" + std::to_string(CurrentProcessId()) + "-" + std::to_string(++made));
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    ASSERT_TRUE(std::filesystem::create_directory(folder_));
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  // The path of a name (UTF-8) in the test's folder, in UTF-8 as the door's code writes paths.
  std::string In(const std::string& name) const { return Folder() + "/" + name; }
  std::string Folder() const {
    std::u8string utf8 = folder_.u8string();
    return std::string(utf8.begin(), utf8.end());
  }

  std::filesystem::path folder_;
};

}  // namespace quilltag::testing
