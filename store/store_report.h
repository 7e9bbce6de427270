#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// Where a wall's store says what went wrong without failing the step it was asked for (the mail
// side, a damaged record): a line in the sysop's diagnostic log, as the client decides. A problem
// that may come back at every pass carries a key: each key is said once for as long as the report
// lives (a door session, one run of the sysop's tool).
class StoreReport {
 public:
  virtual ~StoreReport() = default;
  virtual void Say(const std::string& key, std::string_view text) = 0;
};

}  // namespace quilltag
