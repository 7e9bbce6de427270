#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/version.h"
#include "store/caller_match.h"
#include "store/echo/echo_config.h"
#include "store/echo/moderation.h"
#include "store/echo/network_posting.h"
#include "store/history.h"
#include "store/hook_config.h"
#include "store/hook_json.h"
#include "store/lock_wait.h"
#include "store/store_folder.h"
#include "store/store_report.h"
#include "store/wall_record.h"

namespace quilltag {

class HistoryKeeper;

// A caller's posting as the store takes it.
struct CallerPosting {
  std::string signature;
  std::string text;
  std::string poster;    // the caller's name as the drop file gives it: the flood record, the log
  int floodMinutes = 0;  // /F: the caller may post once in this many minutes (0: no limit)
};

struct PostResult {
  bool posted = false;
  int64_t waitSeconds = 0;  // not posted: the flood limit lets the caller post again in this long
  bool blocked = false;     // not posted: the sysop blocked the caller meanwhile
  WallEntries entries;      // the wall as it stands afterwards
};

// What a take-in of the network's lines did.
struct NetworkTake {
  bool changed = false;
  // The wall as the take-in's locked pass found or left it; nothing when the look before it
  // found nothing new (or the wall is not shared) and no pass ran.
  std::optional<WallEntries> wall;
  // Lines taken that are older than every entry on the wall (held back on the way): kept in the
  // history at their time and logged, never on the wall, and no hook runs for them.
  size_t late = 0;
};

// An entry taken off the wall by the sysop.
struct RemovedEntry {
  std::string sig;
  std::string text;
  std::string msgid;  // the network line's MSGID, when it was one
  // The line that had scrolled off last, back at the top from the history (none: a blank entry).
  std::optional<HistoryLine> back;
  // A network message wrapped over several entries goes whole: its other entries (1-10, as
  // numbered before the removal, oldest first) and the further lines that came back for them
  // (the newest first, after back).
  struct Part {
    int entry = 0;
    std::string sig;
    std::string text;
  };
  std::vector<Part> otherParts;
  std::vector<HistoryLine> alsoBack;
};

// A removed line put back by the sysop.
struct RestoredLine {
  HistoryLine line;
  bool onWall = false;  // false: older than the ten on the wall, back in the history only
  // The other parts of a network message wrapped over several entries, which come back with it,
  // oldest first.
  std::vector<HistoryLine> otherParts;
};

// The wall and its history read under one shared lock; history is nothing, and problem says why,
// when the history cannot be read.
struct HistoryReading {
  WallEntries wall;
  std::optional<History> history;
  std::string problem;
};

// One wall in its door folder: everything kept on disk about it (the ten entries and the wall
// file, the lock and the replace, the flood record, the log of postings, the timed records and
// the order of a shared wall, the echomail take-in and export and QTECHO.DAT, blocks, removed
// lines and daily caps) and every rule for changing it. The door, the sysop's tool, the web writer
// and the benchmarks each open one. It never draws, reads a key or ends a session: it returns what
// happened, says what went wrong on the side (the mail side) through its report, and throws
// DoorFailure for a failed file step of the wall itself. A wait for a lock runs the lock-wait
// hook at every signal; a hook that throws ends the wait before anything has been written.
class WallStore {
 public:
  WallStore(StoreFolder folder, int wallNumber, Clock& clock, StoreReport& report);

  void SetLockWait(LockWaitHook whileWaiting) { lockWait_ = std::move(whileWaiting); }
  // The name and version written as the PID of exported messages.
  void SetProgramVersion(std::string version) { programVersion_ = std::move(version); }
  // Whether postings (the caller's and the network's) go into QUILLTAG.LOG (the door's /N: no).
  void SetLogging(bool logging) { logging_ = logging; }
  bool Logging() const { return logging_; }

  int Number() const { return wallNumber_; }
  // The wall file's name as the sysop reads it ("Wall.0").
  const std::string& FileName() const { return fileName_; }
  const StoreFolder& Folder() const { return folder_; }
  Clock& TheClock() { return clock_; }
  StoreReport& Report() { return report_; }
  const LockWaitHook& LockWait() const { return lockWait_; }
  const std::string& ProgramVersion() const { return programVersion_; }

  // The ten entries, read under a shared lock (the file is created empty when missing).
  WallEntries Load();

  // Under the exclusive lock every writer takes: change gets the file's current entries and
  // returns whether they changed; changed entries replace the file in one step. whileLocked runs
  // once they are in place. Returns the entries as they stand.
  WallEntries ChangeIf(const std::function<bool(WallEntries&)>& change,
                       const std::function<void()>& whileLocked = {});

  // Seconds before the caller may post again under the flood limit; 0 when they may now.
  int64_t SecondsBeforePosting(std::string_view poster, int floodMinutes);

  // Adds a caller's posting: the flood limit asked again under the lock (the caller may have
  // posted on another node meanwhile), the entry shifted in (on a shared wall placed by its
  // posting time and kept for export), the flood record and the log written while the wall is
  // still locked, so the log stands in the wall's order.
  PostResult Post(const CallerPosting& posting);

  // Takes the echo area's new messages from other boards (see echo_import.h).
  NetworkTake TakeNetworkPostings();

  // The echomail configuration when this wall is the shared one. Throws DoorFailure when the
  // configuration cannot be read.
  std::optional<EchoConfig> SharedConfig() const;

  // Where each entry came from: "<source>, <address>" for a line of another board, empty for
  // this board's own and untimed entries (all empty on a wall that is not shared). Throws
  // DoorFailure when QTECHO.CFG cannot be read.
  std::array<std::string, kWallEntries> EntrySources(const WallEntries& entries) const;

  // Changes QTBLOCK.CFG under its own lock (see moderation_file.h).
  void ChangeModeration(const std::function<void(Moderation&)>& change);

  // Removes entry k (1-10): the entries above it move down one and the line that scrolled off
  // last (the newest earlier line callers may see, from the history) comes back at the top, as if
  // the wall had never held the removed one; a blank entry when the history has none. The line
  // stays in the history, marked removed. A network line is remembered by its MSGID in
  // QTBLOCK.CFG, so it is never taken again. A network message wrapped over several entries is
  // removed whole: every part the history knows, on the wall or not, with one line back for each
  // part that stood.
  RemovedEntry Remove(int k);

  // Blanks all ten entries, marking their lines removed in the history; returns how many were
  // not blank.
  int Clear();

  // Appends a posting's three lines to QUILLTAG.LOG now; who names the poster.
  void LogPosting(std::string_view who, std::string_view signature, std::string_view text);

  // Inside a change (ChangeIf's change): the posting's lines go into QUILLTAG.LOG with the wall
  // this change writes. They are noted in the wall's log note before the wall is replaced and
  // appended once it is, so that a kill between the two steps is finished at the next pass: a
  // line that stands on the wall is always in the log, and the log keeps the wall's order.
  void QueueLog(std::string_view who, std::string_view signature, std::string_view text);
  // A change that notes its step in QTECHO.DAT first notes the queued lines, with the wall before
  // and after the change, ahead of that record.
  void NoteQueuedLog(const WallEntries& before, const WallEntries& after);

  // The history (history.h): every line that stood on the wall, kept under the wall's lock
  // with each change, in QTHIST.<n>. After a change the sysop's hook (QTHOOK.CFG, hook_runner.h)
  // runs once for each caller's posting and each posting taken from the network that came to
  // stand on the wall.
  HistoryReading ReadHistory();
  // The lines callers may see that stood before the shown entries, newest first. A history or
  // QTBLOCK.CFG that cannot be read shows none (said once through the report).
  std::vector<HistoryLine> EarlierLines(const WallEntries& shown);
  // Puts back line k (1-...) of the removed lines as RemovedLines orders them: on the wall where
  // its posting time places it when it is still among the ten newest, and in the history; a
  // network line's MSGID leaves QTBLOCK.CFG's removed lines. The parts of a wrapped network
  // message removed together come back together. Throws DoorFailure when there is no such line
  // or the history cannot be read.
  RestoredLine Restore(int k);

  // Whether the named caller may post (the sysop has not blocked them). When QTBLOCK.CFG cannot
  // be read no one may: a blocked caller must never post (said once through the report). Its
  // lines that are no rule are said the same way; the caller lines that can be read decide.
  bool CallerMayPost(std::string_view poster);
  // How the door-file description cuts a caller's name: a blocked name is compared with a
  // caller's (posting, earlier lines) after the same cut. The sysop's tool sets none.
  void SetCallerNameCut(const CallerNameCut& cut) { callerNameCut_ = cut; }

  // Within a change, under the lock: the echomail record's step a kill cut short was finished
  // (FinishRedo), entries being the wall it put in place.
  void NoteRedone(const WallEntries& entries);
  // Within a change, under the lock, where the wall about to be written (after) is known: a
  // caller's posting placed on a shared wall, and the postings taken from the network (those
  // onWall) go into the history ahead of the echomail record, and on to the hook; those not on
  // the wall (older than all of it) into the history alone, unless it holds their MSGID already.
  void NotePosted(const TimedEntry& posting, const WallEntries& after);
  void NoteTaken(const std::vector<NetworkPosting>& postings, const std::vector<bool>& onWall,
                 const WallEntries& after);

  // Within a change, under the lock, from the history as it stands before the change (nothing
  // when it cannot be read): whether it holds a line of this MSGID, signature and text, and the
  // history line of each wall entry (LinesOnWall).
  bool InHistory(std::string_view msgid, std::string_view sig, std::string_view text) const;
  std::array<std::optional<HistoryLine>, kWallEntries> HistoryOfEntries(
      const WallEntries& entries) const;

  // A path in the door folder.
  std::string Path(std::string_view name) const { return folder_.In(name); }

  // Where the wall's own files (its history QTHIST.<n> and flood record QTFLOOD.<n>) are: in
  // the door folder under the wall's number, or, when the wall's name is a symbolic link
  // (folders sharing one wall), beside the file it leads to, under that file's number
  // (Wall.<n>; another name keeps the wall's own number), so that every folder sharing the
  // wall keeps them together.
  struct Companions {
    StoreFolder folder;
    int number = 0;
  };
  Companions WallCompanions() const;

 private:
  CallerNameCut callerNameCut_;
  StoreFolder folder_;
  int wallNumber_;
  std::string fileName_;
  Clock& clock_;
  StoreReport& report_;
  LockWaitHook lockWait_;
  std::string programVersion_{kVersion};
  bool logging_ = true;
  std::string queuedLog_;
  bool noted_ = false;

  // While a change runs under the lock: its history, the lines for the hook, and the caller
  // whose posting it is.
  HistoryKeeper* keeper_ = nullptr;
  std::vector<HookLine>* hookLines_ = nullptr;
  std::string poster_;

  // Queues the hook's runs for the lines (the wall's lock held); the hook to start a watcher for,
  // if any.
  std::optional<HookConfig> QueueHook(const std::vector<HookLine>& lines);
  // One pass under the lock (ChangeIf without first finishing a killed writer's step); finishing:
  // the pass that finishes it, which keeps the history as it is.
  WallEntries ChangeOnce(const std::function<bool(WallEntries&)>& change,
                         const std::function<void()>& whileLocked, bool finishing);
  // Whether QTECHO.DAT notes a step of a killed writer from the wall as it stands.
  bool CutShortStepWaits(const WallEntries& entries);
  void FinishCutShortStep();
  void ForgetSettledRedo(std::string_view newBytes);
};

// True when an entry shows nothing: only blanks and zero bytes in its signature and text.
bool IsBlankEntry(std::string_view sig, std::string_view text);

}  // namespace quilltag
