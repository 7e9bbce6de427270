// quilltag-admin: the sysop's tool for a door folder's walls, themes and logs.

#include <iostream>
#include <string>
#include <vector>

#include "admin/admin_program.h"
#include "platform/linux/linux_clock.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  quilltag::LinuxClock clock;
  return quilltag::admin::RunAdmin(args, clock, std::cout, std::cerr);
}
