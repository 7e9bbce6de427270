#include "store/wall_store.h"

#include <unistd.h>

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/kill_point.h"
#include "platform/numeric.h"
#include "store/echo/echo_export.h"
#include "store/echo/echo_import.h"
#include "store/echo/echo_record.h"
#include "store/echo/entry_sources.h"
#include "store/echo/moderation_file.h"
#include "store/echo/wall_order.h"
#include "store/echo/wall_redo.h"
#include "store/flood_record.h"
#include "store/history_keeper.h"
#include "store/hook_config.h"
#include "store/hook_queue.h"
#include "store/hook_runner.h"
#include "store/wall_file.h"
#include "store/wall_log.h"

namespace quilltag {
namespace {

// A field as the wall file keeps it.
std::string WallField(std::string_view text, size_t width) {
  return TrimTrailingBlanks(text.substr(0, width));
}

bool Stands(const WallEntries& entries, std::string_view sig, std::string_view text) {
  for (size_t k = 0; k < kWallEntries; ++k) {
    if (entries.sig[k] == sig && entries.text[k] == text) return true;
  }
  return false;
}

// Puts a pointer back as it was when the scope ends, also when it ends by a throw.
template <typename T>
class Restoring {
 public:
  Restoring(T*& pointer, T* value) : pointer_(pointer), old_(pointer) { pointer = value; }
  ~Restoring() { pointer_ = old_; }
  Restoring(const Restoring&) = delete;
  Restoring& operator=(const Restoring&) = delete;

 private:
  T*& pointer_;
  T* old_;
};

}  // namespace

WallStore::WallStore(StoreFolder folder, int wallNumber, Clock& clock, StoreReport& report)
    : folder_(std::move(folder)),
      wallNumber_(wallNumber),
      fileName_("Wall." + TrimmedNumberText(wallNumber)),
      clock_(clock),
      report_(report) {}

WallEntries WallStore::Load() {
  // A step a kill cut short is finished first, under the lock every writer takes.
  if (::access(Path(LogNoteName(wallNumber_)).c_str(), F_OK) == 0) {
    return ChangeIf([](WallEntries&) { return false; });
  }
  return ReadWallFile(Path(fileName_), lockWait_);
}

namespace {

// Thrown out of a change that finds a step of a killed writer waiting in QTECHO.DAT: the step is
// put in place by a pass of its own before the change runs again.
struct StepWaits {};

}  // namespace

WallEntries WallStore::ChangeIf(const std::function<bool(WallEntries&)>& change,
                                const std::function<void()>& whileLocked) {
  // The lines queued for the log go with the change, however often it has to begin again.
  const std::string queued = queuedLog_;
  for (;;) {
    try {
      return ChangeOnce(
          [&](WallEntries& entries) {
            if (CutShortStepWaits(entries)) throw StepWaits{};
            return change(entries);
          },
          whileLocked, false);
    } catch (const StepWaits&) {
    }
    queuedLog_.clear();
    FinishCutShortStep();
    queuedLog_ = queued;
  }
}

bool WallStore::CutShortStepWaits(const WallEntries& entries) {
  // Only a shared wall's record notes the wall a step is about to write.
  std::optional<uint64_t> redoAfter = ReadEchoLook(folder_).redoAfter;
  if (!redoAfter || *redoAfter == WallDigest(entries)) return false;
  std::string problem;
  EchoRecord record = ReadEchoRecord(folder_, problem);
  return record.redo && record.redo->before != record.redo->after &&
         record.redo->before == WallDigest(entries);
}

void WallStore::FinishCutShortStep() {
  // A writer killed between QTECHO.DAT and the wall file: its wall goes in place as a change of
  // its own, so that everything noted ahead of it (the history's step, the log note, the posting
  // kept for export) counts from this moment, and the next change starts from a wall that was
  // written. The history keeps the step as written: the wall now stands as it says. The hook runs
  // here for the step's postings, as the killed writer never ran it (it runs the hook only once
  // its own wall is in place).
  ChangeOnce(
      [&](WallEntries& entries) {
        std::string problem;
        EchoRecord record = ReadEchoRecord(folder_, problem);
        if (!record.redo || record.redo->before == record.redo->after ||
            record.redo->before != WallDigest(entries)) {
          return false;
        }
        for (const HistoryLine& hook :
             StepHooks(folder_, wallNumber_, record.redo->before, record.redo->after)) {
          hookLines_->push_back({wallNumber_, hook.sig, hook.text, hook.posted, hook.board});
        }
        entries = DecodeWall(record.redo->afterRecords);
        return true;
      },
      {}, true);
}

void WallStore::ForgetSettledRedo(std::string_view newBytes) {
  // QTECHO.DAT's note of the wall the last step wrote stays until the next step: a change that
  // notes no step of its own there (remove, restore, clear, a posting on a wall whose
  // configuration cannot be read) takes it away before its wall is written, else a later wall
  // equal to that step's "before" (a remove of the line the step brought) would have the step
  // done again.
  std::optional<uint64_t> redoAfter = ReadEchoLook(folder_).redoAfter;
  if (!redoAfter || *redoAfter == WallFileDigest(newBytes)) return;
  std::string problem;
  EchoRecord record = ReadEchoRecord(folder_, problem);
  if (!problem.empty() || !record.redo) return;  // read as empty by every writer: no step in it
  record.redo.reset();
  if (!TryWriteEchoRecord(folder_, record, problem)) {
    report_.Say("echo-record", "echomail: " + problem);
  }
}

WallEntries WallStore::ChangeOnce(const std::function<bool(WallEntries&)>& change,
                                  const std::function<void()>& whileLocked, bool finishing) {
  const std::string notePath = Path(LogNoteName(wallNumber_));
  noted_ = false;
  RewriteSteps steps;
  steps.first = [&](std::string_view wallBytes) {
    if (::access(notePath.c_str(), F_OK) != 0) return;
    FinishLogNote(notePath, Path(kPostingsLogName), WallFileDigest(wallBytes),
                  ReadEchoLook(folder_).redoAfter, lockWait_);
  };
  steps.beforeReplace = [&](std::string_view oldBytes, std::string_view newBytes) {
    if (!finishing) ForgetSettledRedo(newBytes);
    if (queuedLog_.empty() || noted_) return;
    WriteLogNote(notePath, WallFileDigest(oldBytes), WallFileDigest(newBytes), queuedLog_);
    noted_ = true;
  };
  const Companions companions = WallCompanions();
  HistoryKeeper keeper(folder_, wallNumber_, report_,
                       companions.folder.In(HistoryFileName(companions.number)));
  std::vector<HookLine> hookLines;
  std::optional<HookConfig> hook;
  WallEntries stands;
  try {
    Restoring<HistoryKeeper> keeping(keeper_, finishing ? nullptr : &keeper);
    Restoring<std::vector<HookLine>> noting(hookLines_, &hookLines);
    stands = RewriteWallFileIf(
        Path(fileName_), lockWait_,
        [&](WallEntries& entries) {
          if (finishing) return change(entries);
          keeper.Begin(entries);
          bool changed = change(entries);
          keeper.Finish(entries, changed);
          return changed;
        },
        [&] {
          if (whileLocked) whileLocked();
          if (!queuedLog_.empty()) {
            AppendLogLines(Path(kPostingsLogName), queuedLog_, lockWait_);
            queuedLog_.clear();
          }
          if (noted_) {
            if (::unlink(notePath.c_str()) != 0) ThrowFileFailure("remove", notePath);
            KillPoint("removed", notePath);
          }
          // Queued while the wall is still locked, so that the hook hears of lines in the order
          // they came to stand, whichever node or tool put them there.
          hook = QueueHook(hookLines);
        },
        steps);
    queuedLog_.clear();
  } catch (...) {
    queuedLog_.clear();
    throw;
  }
  // Once the lock is let go: the hook never holds up another node.
  if (hook) StartHookWatcher(*hook, folder_, clock_, report_);
  return stands;
}

void WallStore::NoteQueuedLog(const WallEntries& before, const WallEntries& after) {
  if (queuedLog_.empty()) return;
  WriteLogNote(Path(LogNoteName(wallNumber_)), WallDigest(before), WallDigest(after), queuedLog_);
  noted_ = true;
}

void WallStore::QueueLog(std::string_view who, std::string_view signature, std::string_view text) {
  if (logging_) queuedLog_ += PostingLogLines(clock_, wallNumber_, who, signature, text);
}

int64_t WallStore::SecondsBeforePosting(std::string_view poster, int floodMinutes) {
  if (floodMinutes <= 0) return 0;
  const Companions companions = WallCompanions();
  return quilltag::SecondsBeforePosting(companions.folder.In(FloodRecordName(companions.number)),
                                        poster, static_cast<int64_t>(clock_.EpochSeconds()),
                                        floodMinutes);
}

PostResult WallStore::Post(const CallerPosting& posting) {
  // The flood limit is asked again under the lock, where no other node can post in between.
  struct TooSoon {
    int64_t waitSeconds;
  };
  struct Blocked {};
  auto checkFirst = [&] {
    if (!CallerMayPost(posting.poster)) throw Blocked{};
    if (int64_t wait = SecondsBeforePosting(posting.poster, posting.floodMinutes); wait > 0) {
      throw TooSoon{wait};
    }
  };
  auto whileLocked = [&] {
    if (posting.floodMinutes > 0) {
      const Companions companions = WallCompanions();
      RecordPosting(companions.folder.In(FloodRecordName(companions.number)), posting.poster,
                    static_cast<int64_t>(clock_.EpochSeconds()), posting.floodMinutes);
    }
  };
  PostResult result;
  poster_ = posting.poster;
  struct Forget {
    std::string& poster;
    ~Forget() { poster.clear(); }
  } forget{poster_};
  try {
    QueueLog(LoggedCallerName(posting.poster), posting.signature, posting.text);
    std::optional<WallEntries> shared =
        PostToSharedWall(*this, posting.signature, posting.text, whileLocked, checkFirst);
    if (shared) {
      result.entries = std::move(*shared);
    } else {
      result.entries = ChangeIf(
          [&](WallEntries& entries) {
            checkFirst();
            ShiftIn(entries, posting.signature, posting.text);
            NotePosted({static_cast<int64_t>(clock_.EpochSeconds()), "",
                        WallField(posting.signature, kSignatureBytes),
                        WallField(posting.text, kTextBytes), ""},
                       entries);
            return true;
          },
          whileLocked);
    }
  } catch (const TooSoon& refused) {
    queuedLog_.clear();
    result.waitSeconds = refused.waitSeconds;
    return result;
  } catch (const Blocked&) {
    queuedLog_.clear();
    result.blocked = true;
    return result;
  }
  result.posted = true;
  return result;
}

NetworkTake WallStore::TakeNetworkPostings() {
  return quilltag::TakeNetworkPostings(*this);
}

std::optional<EchoConfig> WallStore::SharedConfig() const {
  return SharedWallConfig(folder_, wallNumber_);
}

std::array<std::string, kWallEntries> WallStore::EntrySources(const WallEntries& entries) const {
  std::optional<EchoConfig> config = SharedConfig();
  if (!config) return {};
  return quilltag::EntrySources(folder_, *config, entries);
}

void WallStore::ChangeModeration(const std::function<void(Moderation&)>& change) {
  quilltag::ChangeModeration(folder_, change, lockWait_);
}

RemovedEntry WallStore::Remove(int k) {
  RemovedEntry removed;
  size_t index = static_cast<size_t>(k - 1);
  // A broken echomail set-up does not keep the sysop from tidying the wall.
  std::optional<EchoConfig> shared;
  try {
    shared = SharedConfig();
  } catch (const DoorFailure&) {
  }
  // Without the sysop's blocks no line comes back: a blocked line must never stand.
  std::optional<Moderation> moderation;
  try {
    moderation = ReadModeration(folder_);
  } catch (const DoorFailure&) {
  }
  const auto now = static_cast<int64_t>(clock_.EpochSeconds());
  ChangeIf(
      [&](WallEntries& entries) {
        removed = {entries.sig[index], entries.text[index], "", std::nullopt, {}, {}};
        if (shared) {
          try {
            std::string problem;  // a damaged record knows no MSGID
            removed.msgid = NetworkMsgid(ReadEchoRecord(folder_, problem), shared->address,
                                         removed.sig, removed.text);
          } catch (const DoorFailure&) {
          }
        }
        std::array<bool, kWallEntries> goes{};
        goes[index] = true;
        std::vector<HistoryStep::Mark> marks;
        std::vector<HistoryLine> back;
        if (keeper_->Kept()) {
          const History& history = keeper_->Current();
          std::array<std::optional<size_t>, kWallEntries> onWall = LinesOnWall(history, entries);
          std::unordered_set<uint64_t> marked;
          if (onWall[index]) {
            const HistoryLine& found = history.lines[*onWall[index]];
            const std::string message = WrappedMessage(found);
            const uint64_t removal = keeper_->TakeNumber();
            for (const HistoryLine& line : history.lines) {
              if (line.number == found.number ||
                  (!message.empty() && line.removal == 0 && WrappedMessage(line) == message)) {
                marks.push_back({line.number, removal, now});
                marked.insert(line.number);
              }
            }
            for (size_t j = 0; j < kWallEntries; ++j) {
              if (j == index || !onWall[j] || marked.count(history.lines[*onWall[j]].number) == 0) {
                continue;
              }
              goes[j] = true;
              removed.otherParts.push_back(
                  {static_cast<int>(j + 1), entries.sig[j], entries.text[j]});
            }
          }
          if (moderation) {
            for (HistoryLine& line :
                 quilltag::EarlierLines(history, entries, *moderation, callerNameCut_)) {
              if (marked.count(line.number) == 0) back.push_back(std::move(line));
            }
          }
        }
        // The entries that stay move down over the ones that go; the lines that had scrolled off
        // last fill the top, the newest lowest.
        const size_t going = static_cast<size_t>(std::count(goes.begin(), goes.end(), true));
        size_t to = kWallEntries;
        for (size_t j = kWallEntries; j-- > 0;) {
          if (goes[j]) continue;
          --to;
          if (to != j) {
            entries.sig[to] = std::move(entries.sig[j]);
            entries.text[to] = std::move(entries.text[j]);
          }
        }
        back.resize(std::min(back.size(), going));
        for (size_t j = 0; j < going; ++j) {
          const size_t from = going - 1 - j;  // the newest back line goes lowest
          entries.sig[j] = from < back.size() ? back[from].sig : "";
          entries.text[j] = from < back.size() ? back[from].text : "";
        }
        if (!back.empty()) {
          removed.back = std::move(back.front());
          removed.alsoBack.assign(std::make_move_iterator(back.begin() + 1),
                                  std::make_move_iterator(back.end()));
        }
        keeper_->Record(entries, {}, std::move(marks));
        return true;
      },
      [&] {
        if (removed.msgid.empty()) return;
        ChangeModeration([&](Moderation& moderation) { moderation.AddRemoved(removed.msgid); });
      });
  return removed;
}

int WallStore::Clear() {
  int cleared = 0;
  const auto now = static_cast<int64_t>(clock_.EpochSeconds());
  ChangeIf([&](WallEntries& entries) {
    std::vector<HistoryStep::Mark> marks;
    if (keeper_->Kept()) {
      const History& history = keeper_->Current();
      const uint64_t removal = keeper_->TakeNumber();
      for (const std::optional<size_t>& line : LinesOnWall(history, entries)) {
        if (line) marks.push_back({history.lines[*line].number, removal, now});
      }
    }
    for (size_t k = 0; k < kWallEntries; ++k) {
      if (!IsBlankEntry(entries.sig[k], entries.text[k])) ++cleared;
      entries.sig[k].clear();
      entries.text[k].clear();
    }
    keeper_->Record(entries, {}, std::move(marks));
    return true;
  });
  return cleared;
}

RestoredLine WallStore::Restore(int k) {
  std::optional<EchoConfig> shared;
  try {
    shared = SharedConfig();
  } catch (const DoorFailure&) {
  }
  RestoredLine restored;
  ChangeIf(
      [&](WallEntries& entries) {
        if (!keeper_->Kept()) {
          throw DoorFailure(HistoryFileName(wallNumber_) + " cannot be read: nothing to restore");
        }
        const History& history = keeper_->Current();
        std::vector<HistoryLine> removed = RemovedLines(history);
        if (k < 1 || static_cast<size_t>(k) > removed.size()) {
          throw DoorFailure("there is no removed line " + std::to_string(k) + " (" +
                            std::to_string(removed.size()) + " removed lines)");
        }
        restored.line = removed[static_cast<size_t>(k - 1)];
        // A network message wrapped over several entries comes back whole: the parts removed with
        // the line, oldest first.
        const std::string message = WrappedMessage(restored.line);
        std::vector<HistoryLine> parts;
        for (const HistoryLine& line : history.lines) {
          if (line.number == restored.line.number ||
              (!message.empty() && line.removal == restored.line.removal &&
               WrappedMessage(line) == message)) {
            parts.push_back(line);
          }
        }
        History placing;  // the history as the parts come back, for the entries' places
        if (parts.size() > 1) placing = history;
        const History& known = parts.size() > 1 ? placing : history;
        std::vector<HistoryStep::Mark> marks;
        std::vector<TimedEntry> timed;
        for (const HistoryLine& line : parts) {
          // After the newest entry that is not later than the line; entries the history does not
          // know (blank ones too) count as older than any.
          std::array<std::optional<size_t>, kWallEntries> onWall = LinesOnWall(known, entries);
          size_t at = 0;
          for (size_t j = kWallEntries; j-- > 0;) {
            if (!onWall[j] || !StandsAfter(known.lines[*onWall[j]], line)) {
              at = j + 1;
              break;
            }
          }
          if (at > 0) {
            for (size_t j = 1; j < at; ++j) {
              entries.sig[j - 1] = std::move(entries.sig[j]);
              entries.text[j - 1] = std::move(entries.text[j]);
            }
            entries.sig[at - 1] = line.sig;
            entries.text[at - 1] = line.text;
            restored.onWall = true;
            timed.push_back({line.posted, line.msgid, line.sig, line.text,
                             line.board ? line.board->name : (shared ? shared->origin : "")});
          }
          marks.push_back({line.number, 0, 0});
          if (line.number != restored.line.number) restored.otherParts.push_back(line);
          for (HistoryLine& back : placing.lines) {
            if (back.number == line.number) back.removal = 0;
          }
        }
        keeper_->Record(entries, {}, std::move(marks));
        if (!timed.empty() && shared) {
          // The shared wall's order: the line keeps its place among the network's.
          std::string problem;
          EchoRecord record = ReadEchoRecord(folder_, problem);
          for (TimedEntry& entry : timed) record.AddTimed(std::move(entry));
          WriteEchoRecord(folder_, record);
        }
        return restored.onWall;
      },
      [&] {
        const HistoryLine& line = restored.line;
        if (!line.board || line.msgid.empty()) return;
        // QTBLOCK.CFG remembers a wrapped message by its MSGID without the part's number.
        const std::string message = WrappedMessage(line);
        ChangeModeration([&](Moderation& moderation) {
          moderation.ForgetRemoved(message.empty() ? line.msgid : message);
        });
      });
  return restored;
}

HistoryReading WallStore::ReadHistory() {
  HistoryReading reading;
  reading.wall = ReadWallFile(Path(fileName_), lockWait_, [&](const WallEntries& wall) {
    const Companions companions = WallCompanions();
    reading.history =
        ReadSettledHistory(companions.folder, companions.number, wall, reading.problem);
  });
  return reading;
}

std::vector<HistoryLine> WallStore::EarlierLines(const WallEntries& shown) {
  HistoryReading reading = ReadHistory();
  if (!reading.history) {
    report_.Say("history-read", "history: " + reading.problem +
                                    ": no earlier lines are shown until it can be read");
    return {};
  }
  try {
    return quilltag::EarlierLines(*reading.history, shown, ReadModeration(folder_), callerNameCut_);
  } catch (const DoorFailure& failure) {
    report_.Say("history-moderation", std::string("history: ") + failure.what() +
                                          ": no earlier lines are shown until it can be read");
    return {};
  }
}

bool WallStore::CallerMayPost(std::string_view poster) {
  std::optional<ModerationReading> reading = LookAtModeration(folder_);
  if (!reading) return true;
  if (!reading->fileProblem.empty()) {
    report_.Say("caller-block", reading->fileProblem + ": no caller may post until it can be read");
    return false;
  }
  // A line that is no rule stops the network's lines (see ReadModeration), not this board's
  // callers: the caller lines that can be read decide.
  if (!reading->unreadable.empty()) {
    report_.Say("caller-block-lines", UnreadableLines(reading->unreadable) +
                                          ": callers are blocked as its readable lines say");
  }
  return !reading->moderation.IsCallerBlocked(poster, callerNameCut_);
}

WallStore::Companions WallStore::WallCompanions() const {
  std::optional<LinkedFile> behind = FileBehindLink(Path(fileName_));
  if (!behind) return {folder_, wallNumber_};
  int number = wallNumber_;
  constexpr std::string_view kWallPrefix = "Wall.";
  std::string_view digits =
      std::string_view(behind->name)
          .substr(behind->name.starts_with(kWallPrefix) ? kWallPrefix.size() : behind->name.size());
  if (!digits.empty() && digits.size() <= 4 &&
      digits.find_first_not_of("0123456789") == std::string_view::npos) {
    number = std::stoi(std::string(digits));
  }
  return {StoreFolder{behind->folder}, number};
}

bool WallStore::InHistory(std::string_view msgid, std::string_view sig,
                          std::string_view text) const {
  if (keeper_ == nullptr || !keeper_->Kept() || msgid.empty()) return false;
  for (const HistoryLine& line : keeper_->Current().lines) {
    if (line.msgid == msgid && line.sig == sig && line.text == text) return true;
  }
  return false;
}

std::array<std::optional<HistoryLine>, kWallEntries> WallStore::HistoryOfEntries(
    const WallEntries& entries) const {
  std::array<std::optional<HistoryLine>, kWallEntries> found;
  if (keeper_ == nullptr || !keeper_->Kept()) return found;
  const History& history = keeper_->Current();
  std::array<std::optional<size_t>, kWallEntries> onWall = LinesOnWall(history, entries);
  for (size_t k = 0; k < kWallEntries; ++k) {
    if (onWall[k]) found[k] = history.lines[*onWall[k]];
  }
  return found;
}

void WallStore::NoteRedone(const WallEntries& entries) {
  if (keeper_ != nullptr) keeper_->Redone(entries);
}

void WallStore::NotePosted(const TimedEntry& posting, const WallEntries& after) {
  if (keeper_ == nullptr || !Stands(after, posting.sig, posting.text)) return;
  HistoryLine line;
  line.number = keeper_->TakeNumber();
  line.posted = posting.time;
  line.sig = posting.sig;
  line.text = posting.text;
  line.poster = poster_;
  line.msgid = posting.msgid;
  HistoryLine hook;
  hook.posted = posting.time;
  hook.sig = posting.sig;
  hook.text = posting.text;
  keeper_->Record(after, {line}, {}, {hook});
  if (hookLines_ != nullptr) {
    hookLines_->push_back({wallNumber_, posting.sig, posting.text, posting.time, std::nullopt});
  }
}

void WallStore::NoteTaken(const std::vector<NetworkPosting>& postings,
                          const std::vector<bool>& onWall, const WallEntries& after) {
  if (keeper_ == nullptr) return;
  std::vector<HistoryLine> added;
  // The hook's runs, each beside its posting for the order they were posted in.
  std::vector<std::pair<const NetworkPosting*, HistoryLine>> hooked;
  std::unordered_set<std::string> kept;
  if (keeper_->Kept()) {
    for (const HistoryLine& line : keeper_->Current().lines) {
      if (!line.msgid.empty()) kept.insert(line.msgid);
    }
  }
  for (size_t k = 0; k < postings.size() && k < onWall.size(); ++k) {
    const NetworkPosting& posting = postings[k];
    const HistoryBoard board{posting.source, FtnAddressText(posting.board)};
    std::vector<TimedEntry> parts = WallEntriesOf(posting);
    for (const TimedEntry& part : parts) {
      // A late line taken again (its record lost to a kill) stands in the history once.
      if (!onWall[k] && kept.count(part.msgid) != 0) continue;
      HistoryLine line;
      line.number = keeper_->TakeNumber();
      line.posted = part.time;
      line.sig = part.sig;
      line.text = part.text;
      line.board = board;
      line.author = posting.author;
      line.msgid = part.msgid;
      added.push_back(std::move(line));
    }
    // One run of the hook for the posting, with its whole text, however many lines it takes.
    if (parts.empty() || !onWall[k]) continue;
    HistoryLine hook;
    hook.posted = posting.time;
    hook.sig = parts.front().sig;
    hook.text = CleanField(posting.text, posting.text.size());
    hook.board = board;
    hooked.push_back({&posting, std::move(hook)});
  }
  // The hook hears of a take-in's lines in the order they were posted, as the log has them.
  std::stable_sort(hooked.begin(), hooked.end(), [](const auto& a, const auto& b) {
    return a.first->time != b.first->time ? a.first->time < b.first->time
                                          : a.first->msgid < b.first->msgid;
  });
  std::vector<HistoryLine> hooks;
  for (auto& [posting, hook] : hooked) {
    if (hookLines_ != nullptr) {
      hookLines_->push_back({wallNumber_, hook.sig, hook.text, hook.posted, hook.board});
    }
    hooks.push_back(std::move(hook));
  }
  if (!added.empty()) keeper_->Record(after, std::move(added), {}, std::move(hooks));
}

std::optional<HookConfig> WallStore::QueueHook(const std::vector<HookLine>& lines) {
  if (lines.empty()) return std::nullopt;
  std::optional<HookConfigReading> reading = LookAtHookConfig(folder_);
  if (!reading) return std::nullopt;
  if (!reading->config) {
    report_.Say("hook-config",
                "hook: " + reading->problems.front() + ": no hook runs until this is mended");
    return std::nullopt;
  }
  std::vector<HookRun> runs;
  for (const HookLine& line : lines) {
    runs.push_back(
        {HookJson(line), "\"" + ShownField(line.sig) + "\" posted " + IsoUtcTime(line.posted)});
  }
  try {
    size_t left = QueueHookRuns(folder_, runs, lockWait_);
    if (left > 0) {
      report_.Say("hook queue full",
                  "hook: " + std::to_string(kMostWaitingHookRuns) +
                      " lines already wait for the hook (it is slower than lines come): " +
                      std::to_string(left) + " new lines are not run, the first " +
                      runs[runs.size() - left].what);
    }
  } catch (const DoorFailure& failure) {
    report_.Say("hook queue", std::string("hook: ") + failure.what() + ": " +
                                  std::to_string(runs.size()) + " lines are not run");
  }
  // A watcher is started even when nothing was queued: runs left by one that was killed wait.
  return reading->config;
}

void WallStore::LogPosting(std::string_view who, std::string_view signature,
                           std::string_view text) {
  AppendPostingLog(Path(kPostingsLogName), clock_, wallNumber_, who, signature, text, lockWait_);
}

bool IsBlankEntry(std::string_view sig, std::string_view text) {
  auto blank = [](std::string_view field) {
    return field.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
  };
  return blank(sig) && blank(text);
}

}  // namespace quilltag
