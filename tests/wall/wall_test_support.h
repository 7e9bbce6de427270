#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace quilltag::testing {

// Runs each test in a fresh temporary folder, the door's current directory.
class InTempFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::string pattern = (std::filesystem::temp_directory_path() / "quilltag-wall-XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(saved_);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out << bytes;
  }
  static std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
  }
  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }

 private:
  std::filesystem::path saved_;
  std::filesystem::path folder_;
};

// Starts body in a child process, which exits with what body returns (98 when it throws); the
// child's pid, or -1 when it could not be started.
inline pid_t StartChild(const std::function<int()>& body) {
  pid_t child = ::fork();
  if (child != 0) return child;
  int status = 98;
  try {
    status = body();
  } catch (...) {
  }
  ::_exit(status);
}

// Waits for a child to end: its exit status, 1000 + the signal that ended it, or -1 when there is
// no such child.
inline int WaitForChild(pid_t child) {
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// Runs body in a child process; its exit status, or 1000 + the signal that ended it.
inline int RunInChild(const std::function<int()>& body) {
  return WaitForChild(StartChild(body));
}

// One 80-byte wall record as the file holds it.
inline std::string Record(const std::string& sig, const std::string& text) {
  std::string record = sig.substr(0, 13);
  record.resize(13, ' ');
  std::string field = text.substr(0, 55);
  field.resize(55, ' ');
  record += field;
  record.append(12, '\0');
  return record;
}

}  // namespace quilltag::testing
