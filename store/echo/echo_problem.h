#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/store_report.h"

namespace quilltag {

// What went wrong on the mail side, in the diagnostic log's words. Problems of one kind (the
// configuration, the area, QTECHO.DAT, QTBLOCK.CFG) are said once a session whatever step met
// them. Problems with messages of the network are summed up per take-in: one line per board and
// kind (the first message's problem and how many more were like it), and at most a few such
// lines, so that no board can flood the log and push the sysop's own lines out of it.
struct EchoProblem {
  std::string key;
  std::string text;
  // For a problem with a message: the board its MSGID names ("" when none) and the kind.
  std::string board;
  std::string kind;
};

EchoProblem ConfigProblem(std::string_view what);  // the wall stays local
EchoProblem AreaProblem(std::string_view what);    // postings are kept for export
EchoProblem RecordProblem(std::string_view what);
// QTECHO.DAT cannot be replaced: nothing is taken, postings stay on this wall only.
EchoProblem RecordWriteProblem(std::string_view what);
// A problem of this board's own postings, said each time it happens.
EchoProblem ExportProblem(std::string_view what);
EchoProblem ModerationProblem(std::string_view what);  // no line is taken
EchoProblem DailyCountsProblem(std::string_view what);

// Kinds of problems with messages, which the summary keeps apart.
inline constexpr std::string_view kSkippedKind = "skipped";
inline constexpr std::string_view kRepeatedMsgidKind = "MSGID again";
inline constexpr std::string_view kCapKind = "daily cap";

EchoProblem MessageProblem(std::string_view board, std::string_view kind, std::string_view what);

// Board-and-kind lines said per take-in before the rest is summed up in one line.
inline constexpr size_t kProblemLinesPerTakeIn = 4;

// The lines a take-in's problems are said in: every problem of its own kind as it is (of one key,
// the last), problems with messages summed up as above.
std::vector<EchoProblem> SummedUp(const std::vector<EchoProblem>& problems);

void SayEchoProblems(StoreReport& report, const std::vector<EchoProblem>& problems);

}  // namespace quilltag
