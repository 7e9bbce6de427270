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

#include "tests/support/temp_folder.h"

namespace quilltag::testing {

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
