#include "admin/tool_wall.h"

#include "platform/numeric.h"

namespace quilltag::admin {

ToolReport::ToolReport(Clock& clock, int wallNumber)
    : clock_(clock), who_{0, "Wall." + TrimmedNumberText(wallNumber), std::nullopt} {}

void ToolReport::Say(const std::string& key, std::string_view text) {
  // Bounded: a run meeting an endless stream of new problems stops saying them.
  if (said_.size() >= 256 || !said_.insert(key).second) return;
  WriteDiagnosticFor(clock_, who_, text);
}

ToolWall::ToolWall(Clock& clock, int wallNumber)
    : report(clock, wallNumber), store(StoreFolder{}, wallNumber, clock, report) {}

}  // namespace quilltag::admin
