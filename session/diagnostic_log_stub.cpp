// TEMPORARY: lets this branch link until the diagnostic log's own definition is merged.
#include <cstdio>
#include <string>

#include "session/diagnostic_log.h"

namespace quilltag {

void WriteDiagnostic(Session& s, std::string_view event) {
  std::string line =
      s.clock.DateText() + " " + s.clock.TimeText() + " " + std::string(event) + "\r\n";
  if (std::FILE* log = std::fopen(kDiagnosticLogName, "ab")) {
    std::fwrite(line.data(), 1, line.size(), log);
    std::fclose(log);
  }
}

}  // namespace quilltag
