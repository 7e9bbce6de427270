#include "store/echo/echo_problem.h"

namespace quilltag {

EchoProblem ConfigProblem(std::string_view what) {
  return {"echomail config", "echomail: " + std::string(what) +
                                 "; the wall stays local, postings on it are kept for export"};
}

EchoProblem AreaProblem(std::string_view what) {
  return {"echomail area",
          "echomail: " + std::string(what) + "; postings are kept for export until it can be used"};
}

EchoProblem RecordProblem(std::string_view what) {
  return {"echomail record", "echomail: " + std::string(what)};
}

EchoProblem MessageProblem(std::string_view what) {
  std::string text = "echomail: " + std::string(what);
  return {text, text};
}

void SayEchoProblems(StoreReport& report, const std::vector<EchoProblem>& problems) {
  for (const EchoProblem& problem : problems) report.Say(problem.key, problem.text);
}

}  // namespace quilltag
