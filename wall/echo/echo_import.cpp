#include "wall/echo/echo_import.h"

#include <sys/stat.h>

#include <ctime>

#include "session/diagnostic_log.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/echo_export.h"
#include "wall/echo/echo_record.h"
#include "wall/echo/message_area.h"
#include "wall/echo/moderation_file.h"
#include "wall/echo/network_posting.h"
#include "wall/echo/wall_order.h"
#include "wall/posting.h"
#include "wall/wall_file.h"

namespace quilltag {
namespace {

// A message file changed this recently may still be being written.
constexpr int kWritingSeconds = 60;

bool RecentlyWritten(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  return ::time(nullptr) - info.st_mtime < kWritingSeconds;
}

// The new messages' readings; every message looked at moves the record's mark past it.
std::vector<NetworkPosting> ReadArrivals(const EchoConfig& config, EchoRecord& record, int64_t now,
                                         std::vector<std::string>& problems,
                                         ModerationState& moderation) {
  std::vector<NetworkPosting> arrivals;
  std::vector<uint32_t> numbers = ListMessageNumbers(config.area);
  // An area purged and renumbered by the sysop's tools starts again below the mark: it is read
  // again from the start, and the MSGIDs already taken keep their messages from coming twice.
  if (numbers.empty() || numbers.back() < record.scannedUpTo) record.scannedUpTo = 0;
  for (uint32_t number : numbers) {
    if (number <= record.scannedUpTo) continue;
    record.scannedUpTo = number;
    const std::string path = MessagePath(config.area, number);
    std::string bytes;
    std::string problem;
    BoundedRead read = ReadEchoFile(path, kMessageLimit, bytes, problem);
    if (read == BoundedRead::kMissing) continue;  // purged since the folder was listed
    if (read != BoundedRead::kOk) {
      problems.push_back("echomail: " + path + " skipped: " + problem);
      continue;
    }
    MessageReading reading = ReadNetworkPosting(bytes, config.address, now);
    if (reading.cutShort && RecentlyWritten(path)) {
      // Most likely a tosser still writing it: looked at again, with what follows, next time.
      record.scannedUpTo = number - 1;
      break;
    }
    if (reading.verdict == MessageVerdict::kRejected) {
      problems.push_back("echomail: " + path + " skipped: " + reading.problem);
      continue;
    }
    // A message taken before (a packet tossed twice) or come back to its origin.
    if (reading.verdict != MessageVerdict::kTaken || record.Seen(reading.posting.msgid)) continue;
    record.MarkSeen(reading.posting.msgid);
    // The sysop's blocks, removed lines and daily cap.
    ModerationVerdict verdict =
        Moderate(moderation.rules, config.dailyCap, reading.posting, now, moderation.counts);
    if (verdict != ModerationVerdict::kTake) {
      ++record.skippedBlocked;
      if (verdict == ModerationVerdict::kCapReached) {
        problems.push_back(CapReachedProblem(reading.posting, config.dailyCap));
      }
      continue;
    }
    arrivals.push_back(std::move(reading.posting));
  }
  return arrivals;
}

}  // namespace

bool TakeNetworkPostings(Session& s) {
  std::optional<EchoConfig> config = SharedWallConfig(s);
  if (!config) return false;
  // A cheap look first: with no message past the mark there is nothing to lock for. The record
  // is replaced in one step, so it can be read without the lock.
  std::vector<uint32_t> numbers = ListMessageNumbers(config->area);
  if (numbers.empty() || numbers.back() == ReadScannedMark()) return false;

  EchoRecord record;
  ModerationState moderation;
  std::vector<NetworkPosting> arrivals;
  std::vector<bool> onWall;
  std::vector<std::string> problems;
  bool changed = false;
  ChangeWall(
      s,
      [&](WallEntries& entries) {
        record = ReadEchoRecord();
        problems.clear();
        BoardClock clock = ReadBoardClock(s);
        TimeRecordInUtc(record, clock.offsetMinutes);
        moderation = ReadModerationState();
        arrivals = ReadArrivals(*config, record, clock.utc, problems, moderation);
        WallEntries before = entries;
        onWall = MergePostingsIntoWall(entries, record.timed, arrivals);
        changed = entries.sig != before.sig || entries.text != before.text;
      },
      [&] {
        WriteEchoRecord(record);
        WriteDailyCounts(moderation.counts);
        if (s.options.NoLog != 0) return;
        for (size_t k = 0; k < arrivals.size(); ++k) {
          if (onWall[k]) {
            WriteLogAs(s, NetworkPosterName(arrivals[k]), arrivals[k].sig, arrivals[k].text);
          }
        }
      });
  for (const std::string& problem : problems) WriteDiagnostic(s, problem);
  return changed;
}

EchoAreaState LookAtEchoArea() {
  EchoAreaState state;
  std::optional<EchoConfig> config = ReadEchoConfig();
  if (!config) return state;
  state.configured = true;
  state.area = config->area;
  state.address = FtnAddressText(config->address);
  state.origin = config->origin;
  state.wall = config->wall;
  EchoRecord record = ReadEchoRecord();
  state.scannedUpTo = record.scannedUpTo;
  state.seen = record.seen.size();
  state.lastSerial = record.lastSerial;
  for (uint32_t number : ListMessageNumbers(config->area)) {
    ++state.messages;
    if (number > record.scannedUpTo) ++state.unread;
  }
  return state;
}

}  // namespace quilltag
