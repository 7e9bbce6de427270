#include "store/echo/echo_import.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ctime>
#include <unordered_set>
#include <utility>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_export.h"
#include "store/echo/echo_outbox.h"
#include "store/echo/echo_problem.h"
#include "store/echo/echo_record.h"
#include "store/echo/message_area.h"
#include "store/echo/moderation.h"
#include "store/echo/moderation_file.h"
#include "store/echo/network_posting.h"
#include "store/echo/stored_message.h"
#include "store/echo/wall_order.h"
#include "store/echo/wall_redo.h"
#include "store/wall_log.h"
#include "store/wall_store.h"

namespace quilltag {
namespace {

// A message cut short whose file changed this recently (or is dated ahead) may still be being
// written: it is waited for this long from when it was first found, then skipped.
constexpr int64_t kGraceSeconds = 60;
// Of a backlog, only the newest messages are read: older ones could not reach a ten-line wall.
constexpr size_t kBacklog = 300;

// True when the file's modification time lies within the grace time of the system's clock, or
// ahead of it.
bool MayStillBeWritten(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return ::time(nullptr) - info.st_mtime < kGraceSeconds;
}

// Whether the folder's last change lies well before now on the system's clock: the file system
// stamps changes with a coarse clock (a tick of up to several milliseconds, two seconds on some
// file systems), so only such a stamp tells every later change apart.
bool SettledStamp(const AreaStamp& stamp) {
  constexpr int64_t kStampTickNs = 2'000'000'000;
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec - stamp.mtimeNs >= kStampTickNs;
}

int64_t FileSize(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 ? static_cast<int64_t>(info.st_size) : -1;
}

// One locked pass over the area: what it found.
struct TakeIn {
  const EchoConfig& config;
  EchoRecord& record;
  int64_t now;       // seconds since 1970 UTC: the arrival time of what is taken now
  int64_t localNow;  // the board's local time, whose calendar day the daily cap counts
  int64_t epochNow;  // the door's epoch seconds, for the waiting messages
  ModerationState& moderation;
  std::vector<NetworkPosting> arrivals;
  std::vector<EchoProblem> problems;
  // The problems of arrivals whose MSGID came before with another line (by their seen key), said
  // only when the sysop's blocks and removals let the arrival through.
  std::vector<std::pair<std::string, EchoProblem>> repeatedMsgids;
};

// The numbers of the messages not yet read, the newest kBacklog at most (the record's mark moves
// past the rest). When the mark's own message is still there, the next numbers are tried one by
// one: the area is listed only when too many follow, or none does and listWhenNoneFollows.
std::vector<uint32_t> NewNumbers(TakeIn& in, bool listWhenNoneFollows) {
  EchoRecord& r = in.record;
  const std::string& area = in.config.area;
  if (r.stamp && r.scannedUpTo > 0 && MessageExists(area, r.scannedUpTo)) {
    std::vector<uint32_t> found;
    for (uint32_t n = r.scannedUpTo; n < UINT32_MAX && found.size() <= kBacklog; ++n) {
      if (!MessageExists(area, n + 1)) break;
      found.push_back(n + 1);
    }
    if (!found.empty() && found.size() <= kBacklog) return found;
    if (!listWhenNoneFollows) return found;
  }
  std::vector<uint32_t> numbers = ListMessageNumbers(area);
  // An area purged and renumbered by the sysop's tools starts again below the mark: it is read
  // again from the start, and the lines already taken keep their messages from coming twice.
  if (numbers.empty() || numbers.back() < r.scannedUpTo) r.scannedUpTo = 0;
  auto first = std::upper_bound(numbers.begin(), numbers.end(), r.scannedUpTo);
  if (numbers.end() - first > static_cast<std::ptrdiff_t>(kBacklog)) {
    first = numbers.end() - kBacklog;
    r.scannedUpTo = *(first - 1);
  }
  return {first, numbers.end()};
}

// board: the board the message's MSGID names, "" when none.
void Skip(TakeIn& in, const std::string& path, const std::string& board, const std::string& why) {
  ++in.record.counts.skippedMalformed;
  in.problems.push_back(MessageProblem(board, kSkippedKind, path + " skipped: " + why));
}

// Reads message number; a message cut short that may still be being written joins the waiting
// ones (since, when it waited before).
void ReadMessage(TakeIn& in, uint32_t number, const WaitingMessage* since) {
  EchoRecord& r = in.record;
  const std::string path = MessagePath(in.config.area, number);
  std::string bytes;
  std::string problem;
  BoundedRead read = ReadEchoFile(path, kMessageLimit, bytes, problem);
  if (read == BoundedRead::kMissing) return;  // purged since the folder was looked at
  if (read != BoundedRead::kOk) return Skip(in, path, "", problem);
  MessageReading reading = ReadNetworkPosting(bytes, in.config.address, in.now);
  if (reading.cutShort) {
    int64_t firstSeen = since != nullptr ? since->firstSeen : in.epochNow;
    if (MayStillBeWritten(path) && in.epochNow - firstSeen < kGraceSeconds &&
        r.waiting.size() < EchoRecord::kWaitingLimit) {
      r.waiting.push_back({number, firstSeen, static_cast<int64_t>(bytes.size())});
      return;
    }
  }
  if (reading.verdict == MessageVerdict::kRejected) {
    return Skip(in, path, reading.namedBoard, reading.problem);
  }
  if (reading.verdict == MessageVerdict::kIgnored) return;  // other traffic of the echo
  if (reading.verdict == MessageVerdict::kOwn) {
    // Also this board's messages that QTECHO.DAT no longer remembers: serials go on above them.
    ++r.counts.skippedOwn;
    uint32_t serial = 0;
    if (OwnSerial(reading.posting.msgid, in.config.address, serial) &&
        static_cast<int64_t>(serial) <= in.now + kOwnSerialAhead) {
      r.lastSerial = std::max(r.lastSerial, serial);
    }
    return;
  }
  const NetworkPosting& p = reading.posting;
  const std::string key = SeenKey(p.msgid, p.sig, p.text);
  if (r.Seen(key)) return;  // a packet tossed twice
  if (r.seenMsgids.count(p.msgid) != 0) {
    in.repeatedMsgids.emplace_back(
        key, MessageProblem(
                 reading.namedBoard, kRepeatedMsgidKind,
                 path + ": MSGID " + p.msgid + " came before with another line; taken as its own"));
  }
  r.MarkSeen(key);
  in.arrivals.push_back(std::move(reading.posting));
}

// The sysop's blocks, removed lines and daily cap, newest line first: a board's backlog past its
// cap loses its oldest lines, not the ones that would stand on the wall.
void Moderate(TakeIn& in) {
  std::stable_sort(in.arrivals.begin(), in.arrivals.end(),
                   [](const NetworkPosting& a, const NetworkPosting& b) {
                     return a.time != b.time ? a.time > b.time : a.msgid > b.msgid;
                   });
  const int cap = in.config.dailyCap;
  std::vector<NetworkPosting> taken;
  std::unordered_set<std::string> takenKeys;
  for (NetworkPosting& p : in.arrivals) {
    ModerationVerdict verdict =
        Moderate(in.moderation.rules, cap, p, in.localNow, in.moderation.counts);
    if (verdict == ModerationVerdict::kTake) takenKeys.insert(SeenKey(p.msgid, p.sig, p.text));
    switch (verdict) {
      case ModerationVerdict::kTake:
        taken.push_back(std::move(p));
        break;
      case ModerationVerdict::kBlocked:
      case ModerationVerdict::kRemoved:
        ++in.record.counts.skippedBlocked;
        break;
      case ModerationVerdict::kCapReached:
        in.problems.push_back(
            MessageProblem(FtnAddressText(p.board), kCapKind, CapReachedProblem(p, cap)));
        [[fallthrough]];
      case ModerationVerdict::kOverCap:
        ++in.record.counts.skippedCapped;
        break;
    }
  }
  in.arrivals = std::move(taken);
  // In the order the messages were read.
  for (const auto& [key, problem] : in.repeatedMsgids) {
    if (takenKeys.count(key) != 0) in.problems.push_back(problem);
  }
}

void ReadArea(TakeIn& in) {
  EchoRecord& r = in.record;
  // Stamped before reading, so a message stored during the reading changes the stamp again.
  AreaStamp stamp = StampOf(in.config.area);
  std::vector<WaitingMessage> waited = std::move(r.waiting);
  r.waiting.clear();
  std::unordered_set<uint32_t> waitedNumbers;
  for (const WaitingMessage& w : waited) {
    waitedNumbers.insert(w.number);
    ReadMessage(in, w.number, &w);
  }
  // The folder as it was when it had been quiet: no message came or went (the pass is for a
  // waiting message, a posting kept for export or a step to finish). The same stamp read while the
  // folder was still busy may hide a message stored in the same tick: the numbers after the mark
  // are tried, and once the folder has been quiet since, it is listed once more.
  const bool sameStamp = r.stamp && *r.stamp == stamp;
  if (sameStamp && r.stampSettled) return;
  const bool listWhenNoneFollows = !sameStamp || SettledStamp(stamp);
  for (uint32_t number : NewNumbers(in, listWhenNoneFollows)) {
    r.scannedUpTo = std::max(r.scannedUpTo, number);
    if (waitedNumbers.count(number) == 0) ReadMessage(in, number, nullptr);
  }
  // A file written in the same tick of the file system's clock as the stamp leaves the stamp as it
  // was: only a stamp read once the folder had been quiet for a while is trusted to say that
  // nothing came since.
  r.stamp = stamp;
  r.stampSettled = SettledStamp(stamp);
}

// Entries without a time in the record that the history knows with their MSGID (QTECHO.DAT was
// lost since they came): their times and boards come back from it, the board's own postings'
// too.
void RetimeFromHistory(const WallStore& store, const EchoConfig& config, const WallEntries& entries,
                       EchoRecord& r) {
  const auto times = TimesOfEntries(entries, r.timed);
  if (std::all_of(times.begin(), times.end(), [](const auto& time) { return time.has_value(); })) {
    return;
  }
  const auto lines = store.HistoryOfEntries(entries);
  for (size_t k = 0; k < kWallEntries; ++k) {
    if (times[k] || !lines[k] || lines[k]->msgid.empty()) continue;
    const HistoryLine& line = *lines[k];
    r.AddTimed({line.posted, line.msgid, line.sig, line.text,
                line.board ? line.board->name : config.origin});
  }
}

// An arrival whose entries are on the wall already, untimed (QTECHO.DAT was lost since it was
// taken): they get their times back instead of standing twice.
bool AlreadyOnWall(const WallEntries& entries, EchoRecord& r, const NetworkPosting& p) {
  const auto times = TimesOfEntries(entries, r.timed);
  std::array<bool, kWallEntries> used{};
  bool found = false;
  for (const TimedEntry& part : WallEntriesOf(p)) {
    for (size_t k = 0; k < kWallEntries; ++k) {
      if (used[k] || times[k] || entries.sig[k] != part.sig || entries.text[k] != part.text) {
        continue;
      }
      used[k] = true;
      r.AddTimed(part);
      found = true;
      break;
    }
  }
  return found;
}

// An arrival taken before whose record was lost since: on the wall untimed (it gets its time
// back), timed there, or in the wall's history. It was counted against its board's cap when it
// came, and is neither counted nor taken again.
bool TakenBefore(const WallStore& store, const WallEntries& entries, EchoRecord& r,
                 const NetworkPosting& p) {
  if (AlreadyOnWall(entries, r, p)) return true;
  for (const TimedEntry& part : WallEntriesOf(p)) {
    for (const TimedEntry& timed : r.timed) {
      if (timed.msgid == part.msgid && timed.sig == part.sig && timed.text == part.text) {
        return true;
      }
    }
    if (store.InHistory(part.msgid, part.sig, part.text)) return true;
  }
  return false;
}

// The look before every redraw, without the lock: true when nothing can have changed since the
// record was written (the area folder as it was, nothing kept for export, no step to finish, no
// waiting message grown or due). Area faults are thrown.
bool NothingNew(WallStore& store, const EchoConfig& config, int64_t epochNow) {
  EchoLook look = ReadEchoLook(store.Folder());
  if (!look.present || !look.stamp || look.pending > 0) return false;
  if (look.redoAfter) {
    std::string wall;
    if (!ReadWholeFile(store.Path(store.FileName()), wall, kTextFileCap) ||
        WallFileDigest(wall) != *look.redoAfter) {
      return false;
    }
  }
  for (const WaitingMessage& w : look.waiting) {
    if (epochNow - w.firstSeen >= kGraceSeconds) return false;
    if (FileSize(MessagePath(config.area, w.number)) != w.size) return false;
  }
  return look.stampSettled && StampOf(config.area) == *look.stamp;
}

}  // namespace

NetworkTake TakeNetworkPostings(WallStore& store) {
  std::optional<EchoConfig> config;
  try {
    config = store.SharedConfig();
  } catch (const DoorFailure& failure) {
    SayEchoProblems(store.Report(), {ConfigProblem(failure.what())});
    return {};
  }
  if (!config) return {};
  const StoreFolder& folder = store.Folder();
  // A folder in QTECHO.DAT's place can never be replaced by the record: nothing could be
  // remembered, so nothing is read or taken (and the area is not read at every redraw for it).
  struct stat recordInfo {};
  if (::lstat(folder.In(kEchoRecordName).c_str(), &recordInfo) == 0 &&
      S_ISDIR(recordInfo.st_mode)) {
    SayEchoProblems(store.Report(),
                    {RecordWriteProblem(std::string(kEchoRecordName) + " is a folder")});
    return {};
  }
  const BoardClock clock = ReadBoardClock(store.TheClock());
  const auto epochNow = static_cast<int64_t>(store.TheClock().EpochSeconds());
  try {
    if (NothingNew(store, *config, epochNow)) return {};
  } catch (const DoorFailure&) {
    // The area cannot be looked at; the locked pass below still finishes the wall's steps and
    // says once what is wrong.
  }

  EchoRecord record;
  ModerationState moderation;
  bool moderationRead = false;
  DailyCounts countsRead;
  std::vector<bool> onWall;
  std::vector<NetworkPosting> arrivals;
  std::vector<EchoProblem> problems;
  bool changed = false;
  size_t late = 0;
  bool recordWritten = true;
  WallEntries stands = store.ChangeIf(
      [&](WallEntries& entries) {
        const WallEntries original = entries;
        std::string problem;
        record = ReadEchoRecord(folder, problem);
        const std::string before = EncodeEchoRecord(record);
        TimeRecordInUtc(record, clock.offsetMinutes);
        TakeIn in{*config, record, clock.utc, SecondsOf(clock.local), epochNow, moderation,
                  {},      {},     {}};
        if (!problem.empty()) in.problems.push_back(RecordProblem(problem));
        bool finished = FinishRedo(record, entries);
        if (finished) store.NoteRedone(entries);
        record.sharedWall = config->wall;
        RetimeFromHistory(store, *config, entries, record);
        // Without the sysop's blocks nothing is taken: a blocked line must never stand.
        try {
          std::string countsProblem;
          moderation = ReadModerationState(folder, countsProblem);
          moderationRead = true;
          if (!countsProblem.empty()) in.problems.push_back(DailyCountsProblem(countsProblem));
        } catch (const DoorFailure& failure) {
          in.problems.push_back(ModerationProblem(failure.what()));
        }
        if (moderationRead) {
          countsRead = moderation.counts;
          try {
            ReadArea(in);
          } catch (const DoorFailure& failure) {
            in.problems.push_back(AreaProblem(failure.what()));
          }
          std::erase_if(in.arrivals, [&](const NetworkPosting& p) {
            return TakenBefore(store, entries, record, p);
          });
          // What was read before a failure is moderated as well.
          Moderate(in);
        }
        arrivals = std::move(in.arrivals);
        onWall = MergePostingsIntoWall(entries, record.timed, arrivals);
        changed = entries.sig != original.sig || entries.text != original.text;
        problems = std::move(in.problems);
        // Logged in posting-time order, the lines that stand on the wall only: one older than the
        // whole wall (held back on the way) is kept in the history alone.
        std::vector<size_t> order;
        late = 0;
        for (size_t k = 0; k < arrivals.size(); ++k) {
          if (onWall[k]) {
            order.push_back(k);
          } else {
            ++late;
          }
        }
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
          return arrivals[a].time != arrivals[b].time ? arrivals[a].time < arrivals[b].time
                                                      : arrivals[a].msgid < arrivals[b].msgid;
        });
        for (size_t k : order) {
          store.QueueLog(NetworkPosterName(arrivals[k]), arrivals[k].sig, arrivals[k].text);
        }
        if (changed || finished) NoteRedo(record, original, entries);
        if (!arrivals.empty()) store.NoteTaken(arrivals, onWall, entries);
        if (changed) store.NoteQueuedLog(original, entries);
        // Nothing is written when nothing was taken: a write would wake every live wall.
        if (changed || EncodeEchoRecord(record) != before) {
          std::string failure;
          if (!TryWriteEchoRecord(folder, record, failure)) {
            // Without the record nothing taken could be remembered: the wall stays as it is.
            problems.push_back(RecordWriteProblem(failure));
            recordWritten = false;
            entries = original;
            arrivals.clear();
            onWall.clear();
            changed = false;
            late = 0;
            return false;
          }
        }
        return changed;
      },
      [&] {
        if (!recordWritten) return;
        WritePendingExports(store, *config, record, clock.utc, problems);
        const DailyCounts& counts = moderation.counts;
        if (moderationRead &&
            (counts.day != countsRead.day || counts.boards != countsRead.boards)) {
          std::string failure;
          if (!TryWriteDailyCounts(folder, counts, failure)) {
            problems.push_back(DailyCountsProblem(failure));
          }
        }
      });
  SayEchoProblems(store.Report(), problems);
  return {changed, std::move(stands), late};
}

EchoAreaState LookAtEchoArea(const StoreFolder& folder) {
  EchoAreaState state;
  std::optional<EchoConfig> config = ReadEchoConfig(folder);
  if (!config) return state;
  state.configured = true;
  state.area = config->area;
  state.address = FtnAddressText(config->address);
  state.origin = config->origin;
  state.wall = config->wall;
  std::string problem;
  EchoRecord record = ReadEchoRecord(folder, problem);
  state.recordProblem = problem;
  state.scannedUpTo = record.scannedUpTo;
  state.seen = record.seen.size();
  state.lastSerial = record.lastSerial;
  state.counts = record.counts;
  state.pending = record.pending.size();
  for (uint32_t number : ListMessageNumbers(config->area)) {
    ++state.messages;
    if (number > record.scannedUpTo) ++state.unread;
  }
  return state;
}

}  // namespace quilltag
