#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quilltag {

// A posting of the shared wall whose posting time is known: the door's own postings and the ones
// taken from the network. The wall file has no times, so the wall's order is kept by matching its
// entries with these.
struct TimedEntry {
  int64_t time = 0;
  std::string msgid;
  std::string sig;
  std::string text;
  std::string source;  // the board's name, for postings taken from the network
};

// What the door remembers of the echo area between sessions (QTECHO.DAT), all of it bounded.
struct EchoRecord {
  static constexpr size_t kSeenLimit = 4096;
  static constexpr size_t kTimedLimit = 40;

  uint32_t lastSerial = 0;       // the last MSGID serial this board used
  uint32_t scannedUpTo = 0;      // messages up to this number have been read
  std::deque<std::string> seen;  // MSGIDs taken or refused, oldest first
  std::unordered_set<std::string> seenIndex;
  std::vector<TimedEntry> timed;  // oldest first
  // The times are seconds since 1970 UTC; a record of an earlier version held local times.
  bool timesInUtc = false;
  uint64_t skippedBlocked = 0;    // network lines refused by the sysop's blocks or daily cap

  bool Seen(std::string_view msgid) const;
  // Remembers a MSGID, forgetting the oldest beyond kSeenLimit.
  void MarkSeen(const std::string& msgid);
  // Adds a timed entry, forgetting the oldest beyond kTimedLimit.
  void AddTimed(TimedEntry entry);
  // A MSGID serial never used before: the clock's seconds, or one more than the last serial when
  // that is higher (two postings in one second, a clock set back).
  uint32_t NextSerial(int64_t now);
};

std::string EncodeEchoRecord(const EchoRecord& record);
// The record held by the text; lines it does not understand are skipped.
EchoRecord DecodeEchoRecord(std::string_view text);

// The record in the door folder (empty when there is none yet). Throws DoorFailure when the file
// is there but cannot be read.
EchoRecord ReadEchoRecord();
// Only the record's mark of the messages read (the first lines of the file, not the seen
// MSGIDs): the cheap look the door takes before every redraw. 0 when there is no record.
uint32_t ReadScannedMark();
// Replaces the record in the door folder; the caller holds the wall's lock.
void WriteEchoRecord(const EchoRecord& record);

}  // namespace quilltag
