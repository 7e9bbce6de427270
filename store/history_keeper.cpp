#include "store/history_keeper.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "store/echo/echo_record.h"
#include "store/echo/wall_redo.h"
#include "store/history_file.h"

namespace quilltag {
namespace {

// The history in the file at path: true, with an empty history when there is no file yet; false
// with the reason, which names the file once, when it cannot be read.
// upTo: the bytes read as the history (0: all of them); what this change appended lies past them.
bool ReadHistoryFile(const std::string& path, History& history, std::string& problem,
                     bool withLines = true, size_t upTo = 0) {
  FileHandle file = TryOpenRegularFile(path, O_RDONLY, 0, problem);
  if (!file.IsOpen()) {
    if (errno != ENOENT) {
      problem = path + ": " + problem;
      return false;
    }
    history = {};
    problem.clear();
    return true;
  }
  try {
    std::string text = ReadCapped(file.Get(), path, kHistoryFileCap);
    if (upTo > 0 && upTo < text.size()) text.resize(upTo);
    history = DecodeHistory(text, withLines);
  } catch (const DoorFailure& failure) {
    problem = failure.what();
    return false;
  }
  return true;
}

}  // namespace

HistoryKeeper::HistoryKeeper(const StoreFolder& folder, int wallNumber, StoreReport& report,
                             std::string historyPath)
    : folder_(folder),
      wallNumber_(wallNumber),
      report_(report),
      path_(historyPath.empty() ? folder.In(HistoryFileName(wallNumber)) : std::move(historyPath)) {
}

const History& HistoryKeeper::Current() {
  ReadLines();
  return history_;
}

void HistoryKeeper::ReadLines() {
  if (withLines_ || !readable_) return;
  withLines_ = true;
  History read;
  std::string problem;
  // Read a moment ago under the same lock, up to where this change may have appended its step.
  if (!ReadHistoryFile(path_, read, problem, true, readBytes_)) return;
  // The numbers given since, and the last writer's step settled as it was.
  read.next = std::max(read.next, history_.next);
  if (settledAt_) Settle(read, *settledAt_);
  history_ = std::move(read);
}

void HistoryKeeper::Begin(const WallEntries& entries) {
  std::string problem;
  readable_ = ReadHistoryFile(path_, history_, problem, false);
  readBytes_ = history_.wholeBytes;
  start_ = WallDigest(entries);
  if (!readable_) {
    report_.Say("history-read",
                "history: " + problem + ": the wall's lines are not kept until it can be read");
    return;
  }
  if (!history_.step) return;
  if (start_ == history_.step->before && history_.step->before != history_.step->after) {
    std::string recordProblem;  // a record that cannot be read notes nothing
    EchoRecord record = ReadEchoRecord(folder_, recordProblem);
    waiting_ = record.redo && record.redo->before == history_.step->before &&
               record.redo->after == history_.step->after;
    if (waiting_) return;
  }
  Settle(history_, start_);
  settledAt_ = start_;
  settledChanged_ = true;
}

void HistoryKeeper::Redone(const WallEntries& entries) {
  if (!waiting_) return;
  start_ = WallDigest(entries);
  StopWaiting();
}

void HistoryKeeper::StopWaiting() {
  waiting_ = false;
  Settle(history_, start_);
  settledAt_ = start_;
  settledChanged_ = true;
}

void HistoryKeeper::Record(const WallEntries& after, std::vector<HistoryLine> added,
                           std::vector<HistoryStep::Mark> marks, std::vector<HistoryLine> hooks) {
  if (!readable_ || (added.empty() && marks.empty())) return;
  for (HistoryLine& hook : hooks) step_.hooks.push_back(std::move(hook));
  // A change that goes on without finishing the echomail's step: that step never happened.
  if (waiting_) StopWaiting();
  for (HistoryLine& line : added) step_.added.push_back(std::move(line));
  for (HistoryStep::Mark& mark : marks) step_.marks.push_back(mark);
  step_.before = start_;
  step_.after = WallDigest(after);
  recorded_ = true;
  Write(step_.before != step_.after, step_.after);
}

void HistoryKeeper::Finish(const WallEntries& after, bool wallChanges) {
  if (!readable_) return;
  if (waiting_ && wallChanges) StopWaiting();
  if (recorded_) {
    if (!wallChanges && step_.before != step_.after) {
      // The change was given up after its step was written (the echomail record could not be
      // kept): the wall stays as it was, so the step never happened.
      recorded_ = false;
      step_ = {};
      Write(false, start_);
      return;
    }
    if (WallDigest(after) != step_.after) {
      step_.after = WallDigest(after);
      Write(wallChanges, step_.after);
    }
    return;
  }
  if (wallChanges && settledChanged_) Write(true, WallDigest(after));
}

bool HistoryKeeper::Append(const HistoryStep& step) {
  // Written whole now and then, so a file of appended steps stays small and quick to read.
  constexpr size_t kStepsBetweenWholeWrites = 64;
  if (written_ || history_.wholeBytes == 0 || history_.appendedSteps >= kStepsBetweenWholeWrites) {
    return false;
  }
  std::string records = EncodeAppendedStep(step);
  try {
    AppendAfter(FileBehind(path_), history_.wholeBytes, records);
  } catch (const DoorFailure&) {
    return false;  // written whole instead, which says what is wrong
  }
  written_ = true;
  return true;
}

void HistoryKeeper::Write(bool wallFollows, uint64_t wallAfter) {
  // The change's step (or, without one, an empty step from the wall as found, which settles the
  // last writer's step as the wall stands) goes at the end of the file as read: the step the last
  // writer left counts when this one begins from its wall, as Settle has it.
  HistoryStep appended;
  if (recorded_) {
    appended = step_;
  } else {
    appended.before = start_;
    appended.after = wallAfter;
  }
  if (Append(appended)) return;
  ReadLines();
  written_ = true;
  std::string encoded;
  if (recorded_ && step_.before == step_.after) {
    // The step counts at once: applied to a copy, as the history stays without this change's
    // step until the change is over.
    History written = history_;
    ApplyStep(written, step_);
    encoded = EncodeHistory(written, wallNumber_);
  } else if (recorded_) {
    // The step goes ahead of the wall beside the lines as read: no copy of a thousand lines.
    std::optional<HistoryStep> settled = std::exchange(history_.step, step_);
    try {
      encoded = EncodeHistory(history_, wallNumber_);
    } catch (...) {
      history_.step = std::move(settled);
      throw;
    }
    history_.step = std::move(settled);
  } else {
    encoded = EncodeHistory(history_, wallNumber_);
  }
  try {
    // A history shared by two folders through a link stays shared: the file behind it is replaced.
    std::string path = FileBehind(path_);
    // Ahead of the wall's replace, whose flush of the folder takes this rename to the disk too.
    if (wallFollows) {
      ReplaceFileAhead(path, path + ".tmp", encoded);
    } else {
      ReplaceFile(path, path + ".tmp", encoded);
    }
  } catch (const DoorFailure& failure) {
    report_.Say("history-write", std::string("history: ") + failure.what() +
                                     ": the wall's lines are not kept until it can be written");
  }
}

std::vector<HistoryLine> StepHooks(const StoreFolder& folder, int wallNumber, uint64_t before,
                                   uint64_t after) {
  History history;
  std::string problem;
  if (!ReadHistoryFile(folder.In(HistoryFileName(wallNumber)), history, problem) || !history.step ||
      history.step->before != before || history.step->after != after) {
    return {};
  }
  return std::move(history.step->hooks);
}

std::optional<History> ReadSettledHistory(const StoreFolder& folder, int wallNumber,
                                          const WallEntries& wall, std::string& problem) {
  History history;
  if (!ReadHistoryFile(folder.In(HistoryFileName(wallNumber)), history, problem)) {
    return std::nullopt;
  }
  Settle(history, WallDigest(wall));
  return history;
}

}  // namespace quilltag
