#include "store/echo/echo_problem.h"

#include <map>
#include <utility>

#include "platform/log_text.h"

namespace quilltag {
namespace {

// The problem's text as the log takes it: no byte of a hostile board acts as a control.
std::string Said(std::string_view text) {
  return CleanLogText(text);
}

EchoProblem OfKind(std::string key, std::string_view text) {
  return {std::move(key), Said(text), "", ""};
}

}  // namespace

EchoProblem ConfigProblem(std::string_view what) {
  return OfKind("echomail config",
                "echomail: " + std::string(what) +
                    "; the wall stays local, postings on it are kept for export");
}

EchoProblem AreaProblem(std::string_view what) {
  return OfKind("echomail area", "echomail: " + std::string(what) +
                                     "; postings are kept for export until it can be used");
}

EchoProblem RecordProblem(std::string_view what) {
  return OfKind("echomail record", "echomail: " + std::string(what));
}

EchoProblem RecordWriteProblem(std::string_view what) {
  return OfKind("echomail record",
                "echomail: " + std::string(what) +
                    "; no line is taken from the network, and postings stand on this wall without "
                    "leaving for the others, until QTECHO.DAT can be written");
}

EchoProblem ExportProblem(std::string_view what) {
  std::string text = Said("echomail: " + std::string(what));
  return {text, text, "", ""};
}

EchoProblem ModerationProblem(std::string_view what) {
  return OfKind("echomail blocks",
                "echomail: " + std::string(what) +
                    "; no line is taken from the network until QTBLOCK.CFG can be read, so that "
                    "no blocked line stands");
}

EchoProblem DailyCountsProblem(std::string_view what) {
  return OfKind("echomail daily counts", "echomail: " + std::string(what));
}

EchoProblem MessageProblem(std::string_view board, std::string_view kind, std::string_view what) {
  std::string text = Said("echomail: " + std::string(what));
  return {text, text, std::string(board), std::string(kind)};
}

std::vector<EchoProblem> SummedUp(const std::vector<EchoProblem>& problems) {
  struct Group {
    size_t first;  // index of its first problem
    size_t count = 0;
  };
  std::vector<EchoProblem> lines;
  std::vector<std::pair<std::string, std::string>> order;  // board and kind, as first met
  std::map<std::pair<std::string, std::string>, Group> groups;
  for (size_t i = 0; i < problems.size(); ++i) {
    const EchoProblem& problem = problems[i];
    if (problem.kind.empty()) {
      // Of one key, a pass says the last problem: a record that could not be read and then not
      // be written is said as the latter, which tells what the door does about it.
      bool laterOfTheKey = false;
      for (size_t j = i + 1; j < problems.size(); ++j) {
        laterOfTheKey =
            laterOfTheKey || (problems[j].kind.empty() && problems[j].key == problem.key);
      }
      if (!laterOfTheKey) lines.push_back(problem);
      continue;
    }
    auto key = std::make_pair(problem.board, problem.kind);
    auto [it, fresh] = groups.try_emplace(key, Group{i});
    if (fresh) order.push_back(key);
    ++it->second.count;
  }
  size_t restProblems = 0;
  size_t restGroups = 0;
  std::string restKey;  // the key of the first problem not named: this take-in's own
  for (size_t g = 0; g < order.size(); ++g) {
    const Group& group = groups.at(order[g]);
    if (g >= kProblemLinesPerTakeIn) {
      if (restGroups == 0) restKey = "more: " + problems[group.first].key;
      restProblems += group.count;
      ++restGroups;
      continue;
    }
    EchoProblem line = problems[group.first];
    if (group.count > 1) {
      const std::string& board = order[g].first;
      line.text += " (and " + std::to_string(group.count - 1) + " more like it " +
                   (board.empty() ? "naming no board" : "from " + board) + " in this take-in)";
      line.key = line.text;
    }
    lines.push_back(std::move(line));
  }
  if (restGroups > 0) {
    std::string text = "echomail: and " + std::to_string(restProblems) +
                       " more problems with the network's messages in this take-in (" +
                       std::to_string(restGroups) + " more boards or kinds), not named one by one";
    lines.push_back({restKey, text, "", ""});
  }
  return lines;
}

void SayEchoProblems(StoreReport& report, const std::vector<EchoProblem>& problems) {
  for (const EchoProblem& problem : SummedUp(problems)) report.Say(problem.key, problem.text);
}

}  // namespace quilltag
