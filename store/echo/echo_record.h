#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/echo/message_area.h"
#include "store/store_folder.h"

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

// A posting of this board that stands on the wall and waits to be written to the area as a
// message. Its MSGID is given once the configuration can be read, and kept from then on, so a
// message written again after a kill is known by it.
struct PendingExport {
  int64_t time = 0;
  std::string msgid;  // empty until given
  std::string sig;
  std::string text;
};

// The wall an import or a posting is about to write, noted before the wall file is replaced: a
// kill between the two steps is finished at the next take-in (the wall still as before: the new
// wall goes in; as after: done; anything else: another writer came between, left alone).
struct WallRedo {
  uint64_t before = 0;  // WallDigest of the wall's ten records before
  uint64_t after = 0;
  std::string afterRecords;  // the ten records after, kWallBytes
};

// A message cut short whose file is new (or dated ahead): a tosser may still be writing it.
struct WaitingMessage {
  uint32_t number = 0;
  int64_t firstSeen = 0;  // the door's epoch seconds when first found cut short
  int64_t size = 0;       // the file's size then
};

// Lines of the area passed over, for the sysop's tool.
struct EchoCounts {
  uint64_t skippedOwn = 0;        // this board's own messages
  uint64_t skippedBlocked = 0;    // lines of a blocked author, source or address
  uint64_t skippedMalformed = 0;  // messages that could not be read as a posting
  uint64_t skippedCapped = 0;     // lines past their board's daily cap
};

// What the door remembers of the echo area between sessions (QTECHO.DAT), all of it bounded.
struct EchoRecord {
  static constexpr size_t kSeenLimit = 4096;
  static constexpr size_t kTimedLimit = 40;
  static constexpr size_t kPendingLimit = 100;
  static constexpr size_t kWaitingLimit = 16;

  bool serialKnown = false;        // false in a fresh record: the serial is found again in the area
  uint32_t lastSerial = 0;         // the last MSGID serial this board used
  uint32_t scannedUpTo = 0;        // messages up to this number have been read
  std::optional<AreaStamp> stamp;  // the area folder when last read
  // Whether the folder had been quiet for longer than its clock's tick when it was read: only
  // then does the same stamp later mean that nothing came since.
  bool stampSettled = false;
  int sharedWall = -1;  // the shared wall's number in the last readable configuration
  EchoCounts counts;
  std::vector<WaitingMessage> waiting;
  std::optional<WallRedo> redo;
  std::vector<PendingExport> pending;  // oldest first
  std::deque<std::string> seen;        // keys (MSGID and digest) taken or refused, oldest first
  std::unordered_set<std::string> seenIndex;
  std::unordered_set<std::string> seenMsgids;
  std::vector<TimedEntry> timed;  // oldest first
  // The times are seconds since 1970 UTC; a record of an earlier version held local times.
  bool timesInUtc = false;

  bool Seen(std::string_view key) const;
  // Remembers a key, forgetting the oldest beyond kSeenLimit.
  void MarkSeen(const std::string& key);
  // Adds a timed entry, forgetting the oldest beyond kTimedLimit.
  void AddTimed(TimedEntry entry);
  // A MSGID serial never used before: the clock's seconds, or one more than the last serial when
  // that is higher (two postings in one second, a clock set back).
  uint32_t NextSerial(int64_t now);
  // Adds a posting to be exported; beyond kPendingLimit the oldest is given up and returned.
  std::optional<PendingExport> AddPending(PendingExport posting);
};

// The key a taken line is remembered by: its MSGID and a digest of its signature and text, so a
// message under a MSGID already used, with another line, is not taken for a copy.
std::string SeenKey(std::string_view msgid, std::string_view sig, std::string_view text);
// The MSGID part of a key.
std::string_view KeyMsgid(std::string_view key);

// A stable 64-bit digest (FNV-1a) of the bytes.
uint64_t Digest(std::string_view bytes);

std::string EncodeEchoRecord(const EchoRecord& record);
// The record held by the text; damage says what is wrong with a text that is not a whole record
// (a line not understood, a last line without its end), empty when nothing is.
EchoRecord DecodeEchoRecord(std::string_view text, std::string& damage);
// The same, lines it does not understand skipped.
EchoRecord DecodeEchoRecord(std::string_view text);

// The record in the door folder: a fresh one when there is none yet. A record that cannot be read,
// is damaged or is too large gives a fresh one too, with problem saying why (the caller reports
// it).
EchoRecord ReadEchoRecord(const StoreFolder& folder, std::string& problem);

// The first lines of the record: what the look before every redraw needs to tell that nothing
// can have changed, read without reading the rest of the file.
struct EchoLook {
  bool present = false;
  std::optional<AreaStamp> stamp;
  bool stampSettled = false;
  uint32_t scannedUpTo = 0;
  size_t pending = 0;
  std::optional<uint64_t> redoAfter;
  std::vector<WaitingMessage> waiting;
};
EchoLook ReadEchoLook(const StoreFolder& folder);

// Replaces the record in the door folder; the caller holds the wall's lock. Throws DoorFailure.
void WriteEchoRecord(const StoreFolder& folder, const EchoRecord& record);
// The same without throwing: false, and problem saying why, when it cannot be written.
bool TryWriteEchoRecord(const StoreFolder& folder, const EchoRecord& record, std::string& problem);

}  // namespace quilltag
