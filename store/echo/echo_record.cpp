#include "store/echo/echo_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "store/echo/echo_config.h"
#include "store/wall_record.h"

namespace quilltag {
namespace {

constexpr size_t kRecordLimit = 1024 * 1024;
// The look's lines and the waiting messages' lines come first and fit in this.
constexpr size_t kLookBytes = 4096;

// Texts are stored as hexadecimal digits, so no byte of a signature or text can break a line.
std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out.empty() ? "-" : out;
}

bool Unhex(std::string_view hex, std::string& bytes) {
  bytes.clear();
  if (hex == "-") return true;
  if (hex.size() % 2 != 0) return false;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (size_t k = 0; k < 2; ++k) {
      char c = hex[i + k];
      int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + digit;
    }
    bytes += static_cast<char>(value);
  }
  return true;
}

std::string DigestText(uint64_t digest) {
  char text[24];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(digest));
  return text;
}

bool DigestOf(std::string_view text, uint64_t& digest) {
  if (text.size() != 16) return false;
  std::string copy(text);
  char* end = nullptr;
  digest = std::strtoull(copy.c_str(), &end, 16);
  return end != nullptr && *end == '\0';
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    size_t blank = line.find(' ');
    if (blank != 0) words.push_back(line.substr(0, blank));
    if (blank == std::string_view::npos) break;
    line.remove_prefix(blank + 1);
  }
  return words;
}

bool Number(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 19) return false;
  std::string copy(text);
  char* end = nullptr;
  errno = 0;
  value = std::strtoll(copy.c_str(), &end, 10);
  return end != nullptr && *end == '\0' && errno == 0;
}

bool Unsigned32(std::string_view text, uint32_t& value) {
  int64_t number = 0;
  if (!Number(text, number) || number < 0 || number > UINT32_MAX) return false;
  value = static_cast<uint32_t>(number);
  return true;
}

// "look <inode> <mtime ns> <scanned> <pending> <redo after digest or ->": the look's line.
void DecodeLook(const std::vector<std::string_view>& words, EchoLook& look) {
  int64_t inode = 0, mtime = 0, pending = 0;
  uint32_t scanned = 0;
  if (words.size() != 7 || !Number(words[2], mtime) || !Unsigned32(words[3], scanned) ||
      !Number(words[4], pending) || pending < 0) {
    return;
  }
  if (words[1] != "-" && Number(words[1], inode)) {
    look.stamp = AreaStamp{static_cast<uint64_t>(inode), mtime};
  }
  look.scannedUpTo = scanned;
  look.pending = static_cast<size_t>(pending);
  uint64_t after = 0;
  if (DigestOf(words[5], after)) look.redoAfter = after;
  look.stampSettled = words[6] == "settled";
  look.present = true;
}

bool DecodeWaiting(const std::vector<std::string_view>& words, WaitingMessage& waiting) {
  return words.size() == 4 && Unsigned32(words[1], waiting.number) &&
         Number(words[2], waiting.firstSeen) && Number(words[3], waiting.size);
}

}  // namespace

uint64_t Digest(std::string_view bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string SeenKey(std::string_view msgid, std::string_view sig, std::string_view text) {
  std::string entry(sig);
  entry += '\0';
  entry += text;
  return std::string(msgid) + " " + DigestText(Digest(entry));
}

std::string_view KeyMsgid(std::string_view key) {
  size_t blank = key.rfind(' ');
  return blank == std::string_view::npos ? key : key.substr(0, blank);
}

bool EchoRecord::Seen(std::string_view key) const {
  return seenIndex.count(std::string(key)) != 0;
}

void EchoRecord::MarkSeen(const std::string& key) {
  seenMsgids.insert(std::string(KeyMsgid(key)));
  if (!seenIndex.insert(key).second) return;
  seen.push_back(key);
  while (seen.size() > kSeenLimit) {
    seenIndex.erase(seen.front());
    seen.pop_front();
  }
}

void EchoRecord::AddTimed(TimedEntry entry) {
  timed.push_back(std::move(entry));
  if (timed.size() > kTimedLimit) timed.erase(timed.begin(), timed.end() - kTimedLimit);
}

uint32_t EchoRecord::NextSerial(int64_t now) {
  uint32_t fromClock = static_cast<uint32_t>(now);
  lastSerial = std::max(fromClock, lastSerial + 1);
  serialKnown = true;
  return lastSerial;
}

std::optional<PendingExport> EchoRecord::AddPending(PendingExport posting) {
  pending.push_back(std::move(posting));
  if (pending.size() <= kPendingLimit) return std::nullopt;
  PendingExport dropped = std::move(pending.front());
  pending.erase(pending.begin());
  return dropped;
}

std::string EncodeEchoRecord(const EchoRecord& record) {
  std::string out = "look ";
  out += record.stamp
             ? std::to_string(record.stamp->inode) + " " + std::to_string(record.stamp->mtimeNs)
             : std::string("- 0");
  out += " " + std::to_string(record.scannedUpTo) + " " + std::to_string(record.pending.size()) +
         " " + (record.redo ? DigestText(record.redo->after) : std::string("-")) +
         (record.stampSettled ? " settled" : " fresh") + "\n";
  for (const WaitingMessage& w : record.waiting) {
    out += "waiting " + std::to_string(w.number) + " " + std::to_string(w.firstSeen) + " " +
           std::to_string(w.size) + "\n";
  }
  if (record.serialKnown) out += "serial " + std::to_string(record.lastSerial) + "\n";
  out += "scanned " + std::to_string(record.scannedUpTo) + "\n";
  if (record.sharedWall >= 0) out += "wall " + std::to_string(record.sharedWall) + "\n";
  out += "counts " + std::to_string(record.counts.skippedOwn) + " " +
         std::to_string(record.counts.skippedBlocked) + " " +
         std::to_string(record.counts.skippedMalformed) + " " +
         std::to_string(record.counts.skippedCapped) + "\n";
  if (record.redo) {
    out += "redo " + DigestText(record.redo->before) + " " + DigestText(record.redo->after) + " " +
           Hex(record.redo->afterRecords) + "\n";
  }
  for (const PendingExport& p : record.pending) {
    out += "pending " + std::to_string(p.time) + " " + Hex(p.msgid) + " " + Hex(p.sig) + " " +
           Hex(p.text) + "\n";
  }
  if (record.timesInUtc) out += "times utc\n";
  // The source is a sixth word, left off when there is none: a record without it reads as before.
  for (const TimedEntry& entry : record.timed) {
    out += "timed " + std::to_string(entry.time) + " " + Hex(entry.msgid) + " " + Hex(entry.sig) +
           " " + Hex(entry.text) + (entry.source.empty() ? "" : " " + Hex(entry.source)) + "\n";
  }
  for (const std::string& key : record.seen) {
    std::string_view msgid = KeyMsgid(key);
    out += "seen " + Hex(msgid) + " " + key.substr(std::min(key.size(), msgid.size() + 1)) + "\n";
  }
  return out;
}

namespace {

// Reads one line of the record into it; false when the line is not one the record holds.
bool DecodeLine(const std::vector<std::string_view>& words, EchoRecord& record) {
  int64_t number = 0;
  uint32_t count32 = 0;
  const std::string_view kind = words[0];
  if (kind == "look") {
    EchoLook look;
    DecodeLook(words, look);
    if (look.present) {
      record.stamp = look.stamp;
      record.stampSettled = look.stampSettled;
      return true;
    }
    // An earlier version's look line, without the word for a settled stamp: a stamp never trusted.
    return words.size() == 6;
  }
  if (kind == "waiting") {
    WaitingMessage waiting;
    if (!DecodeWaiting(words, waiting)) return false;
    if (record.waiting.size() < EchoRecord::kWaitingLimit) record.waiting.push_back(waiting);
    return true;
  }
  if (kind == "serial") {
    if (words.size() != 2 || !Unsigned32(words[1], count32)) return false;
    record.lastSerial = count32;
    record.serialKnown = true;
    return true;
  }
  if (kind == "scanned") {
    if (words.size() != 2 || !Unsigned32(words[1], count32)) return false;
    record.scannedUpTo = count32;
    return true;
  }
  if (kind == "wall") {
    if (words.size() != 2 || !Number(words[1], number) || number < 0 || number > 999) return false;
    record.sharedWall = static_cast<int>(number);
    return true;
  }
  if (kind == "counts") {
    // An earlier version kept three counts, without the lines past the daily cap.
    if (words.size() != 4 && words.size() != 5) return false;
    int64_t counts[4] = {0, 0, 0, 0};
    for (size_t k = 1; k < words.size(); ++k) {
      if (!Number(words[k], counts[k - 1]) || counts[k - 1] < 0) return false;
    }
    record.counts = {static_cast<uint64_t>(counts[0]), static_cast<uint64_t>(counts[1]),
                     static_cast<uint64_t>(counts[2]), static_cast<uint64_t>(counts[3])};
    return true;
  }
  if (kind == "redo") {
    WallRedo redo;
    if (words.size() != 4 || !DigestOf(words[1], redo.before) || !DigestOf(words[2], redo.after) ||
        !Unhex(words[3], redo.afterRecords) || redo.afterRecords.size() != kWallBytes) {
      return false;
    }
    record.redo = std::move(redo);
    return true;
  }
  if (kind == "pending") {
    PendingExport p;
    if (words.size() != 5 || !Number(words[1], p.time) || !Unhex(words[2], p.msgid) ||
        !Unhex(words[3], p.sig) || !Unhex(words[4], p.text)) {
      return false;
    }
    record.AddPending(std::move(p));
    return true;
  }
  if (kind == "times") {
    if (words.size() != 2 || words[1] != "utc") return false;
    record.timesInUtc = true;
    return true;
  }
  if (kind == "timed") {
    TimedEntry entry;
    if ((words.size() != 5 && words.size() != 6) || !Number(words[1], entry.time) ||
        !Unhex(words[2], entry.msgid) || !Unhex(words[3], entry.sig) ||
        !Unhex(words[4], entry.text) || (words.size() == 6 && !Unhex(words[5], entry.source))) {
      return false;
    }
    record.AddTimed(std::move(entry));
    return true;
  }
  if (kind == "seen") {
    // A record of an earlier version keeps the MSGID alone.
    std::string msgid;
    if ((words.size() != 2 && words.size() != 3) || !Unhex(words[1], msgid)) return false;
    record.MarkSeen(msgid + " " + std::string(words.size() == 3 ? words[2] : "-"));
    return true;
  }
  return false;
}

}  // namespace

EchoRecord DecodeEchoRecord(std::string_view text, std::string& damage) {
  EchoRecord record;
  damage.clear();
  // A last line without its end was cut short: said as such, whatever is left of it.
  const bool cutShort = !text.empty() && text.back() != '\n';
  size_t lineNumber = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::vector<std::string_view> words = Words(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (words.empty()) continue;
    if (!DecodeLine(words, record) && damage.empty() && end != std::string_view::npos) {
      damage = "line " + std::to_string(lineNumber) + " not understood";
    }
  }
  if (damage.empty() && cutShort) damage = "cut short (its last line has no end)";
  return record;
}

EchoRecord DecodeEchoRecord(std::string_view text) {
  std::string damage;
  return DecodeEchoRecord(text, damage);
}

EchoRecord ReadEchoRecord(const StoreFolder& folder, std::string& problem) {
  std::string content;
  problem.clear();
  switch (ReadEchoFile(folder.In(kEchoRecordName), kRecordLimit, content, problem)) {
    case BoundedRead::kOk: {
      std::string damage;
      EchoRecord record = DecodeEchoRecord(content, damage);
      if (damage.empty()) return record;
      // A record half understood could take lines twice or lose postings kept for export.
      problem = std::string(kEchoRecordName) + " damaged (" + damage + "), started afresh";
      return EchoRecord{};
    }
    case BoundedRead::kMissing:
      problem.clear();
      return EchoRecord{};
    default:
      problem = std::string(kEchoRecordName) + " not read, started afresh: " + problem;
      return EchoRecord{};
  }
}

EchoLook ReadEchoLook(const StoreFolder& folder) {
  EchoLook look;
  std::string problem;
  FileHandle file =
      TryOpenRegularFile(folder.In(kEchoRecordName), O_RDONLY | O_NOFOLLOW, 0, problem);
  if (!file.IsOpen()) return look;
  std::string head;
  try {
    head = ReadToEnd(file.Get(), kLookBytes);
  } catch (const DoorFailure&) {
    return look;
  }
  size_t cut = head.rfind('\n');
  std::string_view text(head.data(), cut == std::string::npos ? 0 : cut);
  bool first = true;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::vector<std::string_view> words = Words(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (first) {
      first = false;
      if (words.empty() || words[0] != "look") return look;
      DecodeLook(words, look);
      if (!look.present) return look;
      continue;
    }
    WaitingMessage waiting;
    if (words.empty() || words[0] != "waiting" || !DecodeWaiting(words, waiting)) break;
    look.waiting.push_back(waiting);
  }
  return look;
}

void WriteEchoRecord(const StoreFolder& folder, const EchoRecord& record) {
  const std::string path = folder.In(kEchoRecordName);
  ReplaceFile(path, path + ".tmp", EncodeEchoRecord(record));
}

bool TryWriteEchoRecord(const StoreFolder& folder, const EchoRecord& record, std::string& problem) {
  try {
    WriteEchoRecord(folder, record);
    return true;
  } catch (const DoorFailure& failure) {
    problem = failure.what();
    return false;
  }
}

}  // namespace quilltag
