#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "platform/clock.h"
#include "platform/diagnostic_file.h"
#include "store/wall_store.h"

namespace quilltag::admin {

// The sysop's tool's side of a wall's store: what goes wrong on the mail side is a line in the
// diagnostic log (and on standard error), once a run for each kind of problem.
class ToolReport : public StoreReport {
 public:
  ToolReport(Clock& clock, int wallNumber);
  void Say(const std::string& key, std::string_view text) override;

 private:
  Clock& clock_;
  DiagnosticWho who_;
  std::unordered_set<std::string> said_;
};

// A wall of the current folder as the tool opens it: nothing to do while waiting for a lock.
struct ToolWall {
  ToolWall(Clock& clock, int wallNumber);
  ToolReport report;
  WallStore store;
};

}  // namespace quilltag::admin
