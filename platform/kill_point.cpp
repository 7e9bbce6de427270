/*
 * Reads both environment variables at every call, appends the step's name to the trace file, then
 * counts steps and raises SIGKILL when the wanted name or step number is reached.
 */
#include "platform/kill_point.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string>

namespace quilltag {

void KillPoint(std::string_view step, std::string_view path) {
  const char* killAt = std::getenv("QUILLTAG_KILL_AT");
  const char* trace = std::getenv("QUILLTAG_KILL_TRACE");
  if (killAt == nullptr && trace == nullptr) return;
  // Only the last path component goes into the name: step "removed" with path "a/b/QTLOG.0" gives
  // "removed QTLOG.0".
  size_t slash = path.rfind('/');
  std::string name = std::string(step) + " " +
                     std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (trace != nullptr) {
    int fd = ::open(trace, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) {
      std::string line = name + "\n";
      [[maybe_unused]] ssize_t put = ::write(fd, line.data(), line.size());
      ::close(fd);
    }
  }
  if (killAt == nullptr) return;
  std::string_view wanted = killAt;
  // Counted per process.
  static long steps = 0;
  ++steps;
  if (wanted.size() > 1 && wanted[0] == '#') {
    if (std::strtol(killAt + 1, nullptr, 10) == steps) std::raise(SIGKILL);
    return;
  }
  long times = 1;
  // For "written Wall.0*3", times becomes 3 and wanted "written Wall.0", so the third matching
  // pass kills.
  if (size_t star = wanted.rfind('*'); star != std::string_view::npos) {
    times = std::strtol(std::string(wanted.substr(star + 1)).c_str(), nullptr, 10);
    wanted = wanted.substr(0, star);
  }
  if (wanted != name) return;
  static long passes = 0;
  if (++passes >= times) std::raise(SIGKILL);
}

}  // namespace quilltag
