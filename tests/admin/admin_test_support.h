#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "admin/admin_program.h"
#include "platform/testing/virtual_clock.h"
#include "tests/wall/wall_test_support.h"

namespace quilltag::testing {

// The user and group a door runs as, other than the tests' own (root).
inline constexpr uid_t kDoorUser = 4242;
inline constexpr gid_t kDoorGroup = 4343;

// A door folder in a temporary folder, and the admin program run in it.
class AdminTest : public InTempFolder {
 protected:
  struct Result {
    int status;
    std::string out;
    std::string err;
  };

  // Runs the program in this process on the virtual clock (12-24-1996 10:00:00).
  Result Admin(std::vector<std::string> args) {
    args.insert(args.begin(), "quilltag-admin");
    std::ostringstream out;
    std::ostringstream err;
    int status = admin::RunAdmin(args, clock, out, err);
    return {status, out.str(), err.str()};
  }

  // A wall of ten entries whose signatures and texts are given.
  static std::string Wall(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string bytes;
    for (const auto& [sig, text] : entries) bytes += Record(sig, text);
    return bytes;
  }

  VirtualClock clock;
};

// Runs the built quilltag-admin as its own process in the current folder; its exit status.
inline int RunAdminBinary(const std::vector<std::string>& args, bool quiet = true) {
  pid_t child = ::fork();
  if (child == 0) {
    if (quiet) {
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
    std::vector<char*> argv;
    std::string program = QUILLTAG_ADMIN_BINARY;
    std::vector<std::string> copies = args;
    argv.push_back(program.data());
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return WaitForChild(child);
}

}  // namespace quilltag::testing
