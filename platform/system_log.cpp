#include "platform/system_log.h"

namespace quilltag {
namespace {

class PlatformLog : public SystemLog {
 public:
  void Write(std::string_view line) override { WriteSystemLog(line); }
};

}  // namespace

SystemLog& PlatformSystemLog() {
  static PlatformLog log;
  return log;
}

}  // namespace quilltag
