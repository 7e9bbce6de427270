#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/store_report.h"

namespace quilltag {

// What went wrong on the mail side, in the diagnostic log's words. Problems of one kind (the
// configuration, the area, QTECHO.DAT) are said once a session whatever step met them; a
// message's problem once for that message.
struct EchoProblem {
  std::string key;
  std::string text;
};

EchoProblem ConfigProblem(std::string_view what);  // the wall stays local
EchoProblem AreaProblem(std::string_view what);    // postings are kept for export
EchoProblem RecordProblem(std::string_view what);
EchoProblem MessageProblem(std::string_view what);

void SayEchoProblems(StoreReport& report, const std::vector<EchoProblem>& problems);

}  // namespace quilltag
