#include "wall/echo/echo_record.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/message_area.h"

namespace quilltag {
namespace {

constexpr size_t kRecordLimit = 1024 * 1024;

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
  value = std::strtoll(copy.c_str(), &end, 10);
  return end != nullptr && *end == '\0';
}

}  // namespace

bool EchoRecord::Seen(std::string_view msgid) const {
  return seenIndex.count(std::string(msgid)) != 0;
}

void EchoRecord::MarkSeen(const std::string& msgid) {
  if (!seenIndex.insert(msgid).second) return;
  seen.push_back(msgid);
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
  return lastSerial;
}

std::string EncodeEchoRecord(const EchoRecord& record) {
  std::string out = "serial " + std::to_string(record.lastSerial) + "\n";
  out += "scanned " + std::to_string(record.scannedUpTo) + "\n";
  if (record.timesInUtc) out += "times utc\n";
  // The source is a sixth word, left off when there is none: a record without it reads as before.
  for (const TimedEntry& entry : record.timed) {
    out += "timed " + std::to_string(entry.time) + " " + Hex(entry.msgid) + " " + Hex(entry.sig) +
           " " + Hex(entry.text) + (entry.source.empty() ? "" : " " + Hex(entry.source)) + "\n";
  }
  for (const std::string& msgid : record.seen) out += "seen " + Hex(msgid) + "\n";
  return out;
}

EchoRecord DecodeEchoRecord(std::string_view text) {
  EchoRecord record;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::vector<std::string_view> words = Words(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (words.empty()) continue;
    int64_t number = 0;
    if (words[0] == "serial" && words.size() == 2 && Number(words[1], number)) {
      record.lastSerial = static_cast<uint32_t>(number);
    } else if (words[0] == "scanned" && words.size() == 2 && Number(words[1], number)) {
      record.scannedUpTo = static_cast<uint32_t>(number);
    } else if (words[0] == "times" && words.size() == 2 && words[1] == "utc") {
      record.timesInUtc = true;
    } else if (words[0] == "timed" && (words.size() == 5 || words.size() == 6) &&
               Number(words[1], number)) {
      TimedEntry entry;
      entry.time = number;
      if (Unhex(words[2], entry.msgid) && Unhex(words[3], entry.sig) &&
          Unhex(words[4], entry.text) && (words.size() == 5 || Unhex(words[5], entry.source))) {
        record.AddTimed(std::move(entry));
      }
    } else if (words[0] == "seen" && words.size() == 2) {
      std::string msgid;
      if (Unhex(words[1], msgid)) record.MarkSeen(msgid);
    }
  }
  return record;
}

EchoRecord ReadEchoRecord() {
  std::string content;
  std::string problem;
  switch (ReadEchoFile(kEchoRecordName, kRecordLimit, content, problem)) {
    case BoundedRead::kOk:
      return DecodeEchoRecord(content);
    case BoundedRead::kMissing:
      return EchoRecord{};
    default:
      throw DoorFailure(std::string(kEchoRecordName) + ": " + problem);
  }
}

uint32_t ReadScannedMark() {
  std::string problem;
  FileHandle file = TryOpenRegularFile(kEchoRecordName, O_RDONLY | O_NOFOLLOW, 0, problem);
  if (!file.IsOpen()) {
    if (errno == ENOENT) return 0;
    throw DoorFailure(std::string(kEchoRecordName) + ": " + problem);
  }
  // The serial and the mark are written first, each a line of at most 20 bytes.
  std::string head = ReadToEnd(file.Get(), 64);
  size_t cut = head.rfind('\n');
  return DecodeEchoRecord(head.substr(0, cut == std::string::npos ? 0 : cut)).scannedUpTo;
}

void WriteEchoRecord(const EchoRecord& record) {
  ReplaceFile(kEchoRecordName, std::string(kEchoRecordName) + ".tmp", EncodeEchoRecord(record));
}

}  // namespace quilltag
