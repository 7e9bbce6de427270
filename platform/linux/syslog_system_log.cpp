#include <syslog.h>

#include <string>

#include "platform/system_log.h"

namespace quilltag {
namespace {

class Syslog : public SystemLog {
 public:
  void Write(std::string_view line) override {
    std::string text(line);
    // The line is data, never a format.
    syslog(LOG_USER | LOG_ERR, "%s", text.c_str());
  }
};

}  // namespace

SystemLog& PlatformSystemLog() {
  static Syslog log;
  openlog("quilltag", LOG_PID, LOG_USER);
  return log;
}

}  // namespace quilltag
