#include "admin/admin_log.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include "platform/file_io.h"

namespace quilltag::admin {
namespace {

std::string UserName() {
  if (const passwd* entry = ::getpwuid(::geteuid())) return entry->pw_name;
  return "uid " + std::to_string(::geteuid());
}

}  // namespace

void LogAdminAction(Clock& clock, std::string_view action) {
  std::string line = clock.DateText() + " " + clock.TimeText() + " " + UserName() + ": ";
  line.append(action);
  line += '\n';
  // One append per line, so the lines of two admin runs never interleave.
  FileHandle log = OpenRegularFile(kAdminLogFile, O_WRONLY | O_APPEND | O_CREAT);
  WriteAll(log.Get(), line, kAdminLogFile);
  if (::close(log.Release()) != 0) ThrowFileFailure("close", kAdminLogFile);
}

}  // namespace quilltag::admin
