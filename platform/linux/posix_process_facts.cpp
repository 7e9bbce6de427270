#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/process_facts.h"
#include "platform/system_log.h"

namespace quilltag {

long CurrentProcessId() {
  return static_cast<long>(::getpid());
}

std::string ProgramPath() {
  char path[4096];
  ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof path) return {};
  return std::string(path, static_cast<size_t>(length));
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

void WriteSystemLog(std::string_view line) {
  ::syslog(LOG_USER | LOG_ERR, "quilltag: %.*s", static_cast<int>(line.size()), line.data());
}

}  // namespace quilltag
