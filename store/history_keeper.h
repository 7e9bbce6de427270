#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/history.h"
#include "store/store_folder.h"
#include "store/store_report.h"
#include "store/wall_record.h"

namespace quilltag {

// The history's side of one change of the wall, under the wall's exclusive lock: the history is
// read and the step the last writer left settled with the wall as it stands (Begin), the change's
// lines and marks written as a step ahead of the wall file (Record), and the history written again
// when the wall changes without a step (Finish). A history that cannot be read is never written:
// its lines are not kept until it can be (said once through the report); a history that cannot
// be written does not stop the wall's change (said the same way).
class HistoryKeeper {
 public:
  // historyPath: where the history is when not in the folder (beside a linked wall's own file).
  HistoryKeeper(const StoreFolder& folder, int wallNumber, StoreReport& report,
                std::string historyPath = {});

  // Reads the history and settles the step left by the last writer with the wall's entries. A
  // step whose echomail record was written (QTECHO.DAT notes the same change of the wall) while
  // the wall file was not waits: the take-in or posting that finishes that change says so
  // (Redone); any other change leaves it undone, and so drops it.
  void Begin(const WallEntries& entries);

  // The echomail record's step was finished: entries are the wall it put in place.
  void Redone(const WallEntries& entries);

  // The history as settled by Begin, without this change's step.
  const History& Current();
  bool Kept() const { return readable_; }

  // A number for a new line or a removal.
  uint64_t TakeNumber() { return history_.next++; }

  // Writes lines and marks of the change ahead of the wall it is about to write (after): a step
  // that counts once the wall stands so, or at once when the wall stays as it is. Several calls
  // in one change make one step.
  // hooks: the postings the sysop's hook is told of once the wall stands so.
  void Record(const WallEntries& after, std::vector<HistoryLine> added,
              std::vector<HistoryStep::Mark> marks, std::vector<HistoryLine> hooks = {});

  // After the change: the step is written again if the change went on changing the wall after
  // it was recorded; a wall that changes without a step has the settled history written first,
  // so that the last writer's step is not judged again against another wall.
  void Finish(const WallEntries& after, bool wallChanges);

 private:
  // wallFollows: the wall file is replaced after it in the same change; wallAfter: the wall the
  // change leads to.
  void Write(bool wallFollows, uint64_t wallAfter);
  // Appends the step to the file as read; false when the file is to be written whole instead
  // (none yet, many steps appended since it was, or written already in this change).
  bool Append(const HistoryStep& step);
  // The history's lines, read when first needed: a change that only appends its step never reads
  // them.
  void ReadLines();
  // Settles the last writer's step with the wall as it stands now (start_).
  void StopWaiting();

  StoreFolder folder_;
  int wallNumber_;
  StoreReport& report_;
  std::string path_;
  History history_;
  bool readable_ = false;
  bool settledChanged_ = false;  // a step was settled: the file still holds it
  bool waiting_ = false;         // the last writer's step waits for the echomail's redo
  uint64_t start_ = 0;           // the wall's digest when the change began
  HistoryStep step_;             // this change's, while recorded
  bool recorded_ = false;
  bool written_ = false;               // this change wrote the file (appended to it or whole)
  bool withLines_ = false;             // history_ holds the lines
  size_t readBytes_ = 0;               // the file's bytes that Begin read as the history
  std::optional<uint64_t> settledAt_;  // the wall the last writer's step was settled with
};

// The hook's postings of the step the history holds from before to after (digests): what the writer
// that puts the step's wall in place for a writer that was killed runs the hook for. Nothing when
// the history holds no such step or cannot be read.
std::vector<HistoryLine> StepHooks(const StoreFolder& folder, int wallNumber, uint64_t before,
                                   uint64_t after);

// The history of a wall as readers see it, settled with the wall's entries (read under the same
// shared lock): nothing, with problem saying why, when it cannot be read.
std::optional<History> ReadSettledHistory(const StoreFolder& folder, int wallNumber,
                                          const WallEntries& wall, std::string& problem);

}  // namespace quilltag
