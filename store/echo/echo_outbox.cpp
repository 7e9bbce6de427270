#include "store/echo/echo_outbox.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "platform/failure.h"
#include "store/echo/echo_export.h"
#include "store/echo/message_area.h"
#include "store/echo/network_posting.h"
#include "store/echo/stored_message.h"
#include "store/wall_store.h"

namespace quilltag {
namespace {

// How many of the area's newest messages are read for the board's own serials.
constexpr size_t kSerialSearch = 1000;

std::string TempFor(const EchoConfig& config, const std::string& msgid) {
  char name[40];
  std::snprintf(name, sizeof name, "/quilltag-out-%016llx.tmp",
                static_cast<unsigned long long>(Digest(msgid)));
  return config.area + name;
}

// True when the temporary file has been linked to a message number.
bool Linked(const std::string& temp) {
  struct stat info {};
  return ::lstat(temp.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink >= 2;
}

}  // namespace

bool OwnSerial(const std::string& msgid, const FtnAddress& board, uint32_t& serial) {
  size_t blank = msgid.rfind(' ');
  if (blank == std::string::npos) return false;
  std::optional<FtnAddress> address = ParseFtnAddress(msgid.substr(0, blank));
  if (!address || !(*address == board)) return false;
  std::string hex = msgid.substr(blank + 1);
  if (hex.empty() || hex.size() > 8) return false;
  uint32_t value = 0;
  for (char c : hex) {
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return false;
    value = value * 16 + static_cast<uint32_t>(digit);
  }
  serial = value;
  return true;
}

void RecoverSerial(const EchoConfig& config, EchoRecord& record, int64_t now) {
  std::vector<uint32_t> numbers = ListMessageNumbers(config.area);
  size_t from = numbers.size() > kSerialSearch ? numbers.size() - kSerialSearch : 0;
  uint32_t highest = record.lastSerial;
  for (size_t k = from; k < numbers.size(); ++k) {
    std::string bytes, problem;
    if (ReadEchoFile(MessagePath(config.area, numbers[k]), kMessageLimit, bytes, problem) !=
        BoundedRead::kOk) {
      continue;
    }
    MessageReading reading = ReadNetworkPosting(bytes, config.address, now);
    uint32_t serial = 0;
    if (reading.verdict == MessageVerdict::kOwn &&
        OwnSerial(reading.posting.msgid, config.address, serial) &&
        static_cast<int64_t>(serial) <= now + kOwnSerialAhead) {
      highest = std::max(highest, serial);
    }
  }
  record.lastSerial = highest;
  record.serialKnown = true;
}

bool GiveMsgid(const EchoConfig& config, EchoRecord& record, int64_t now, PendingExport& posting,
               std::vector<EchoProblem>& problems) {
  try {
    if (!record.serialKnown) RecoverSerial(config, record, now);
  } catch (const DoorFailure& failure) {
    problems.push_back(AreaProblem(failure.what()));
    return false;
  }
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08x", record.NextSerial(now));
  posting.msgid = FtnAddressText(config.address) + " " + serial;
  return true;
}

bool WritePendingExports(WallStore& store, const EchoConfig& config, EchoRecord& record,
                         int64_t now, std::vector<EchoProblem>& problems) {
  if (record.pending.empty()) return true;
  bool given = false;
  for (PendingExport& posting : record.pending) {
    if (!posting.msgid.empty()) continue;
    if (!GiveMsgid(config, record, now, posting, problems)) return false;
    given = true;
  }
  // The MSGIDs are in the record before any message carries one.
  std::string failure;
  if (given && !TryWriteEchoRecord(store.Folder(), record, failure)) {
    problems.push_back(RecordWriteProblem(failure));
    return false;
  }

  size_t written = 0;
  bool refused = false;
  uint32_t after = record.scannedUpTo;
  for (const PendingExport& posting : record.pending) {
    const std::string temp = TempFor(config, posting.msgid);
    try {
      if (!Linked(temp)) {
        WriteMessageTemp(
            temp, ComposeExportMessage(store.TheClock(), store.ProgramVersion(), config, posting));
        after = LinkAsNewMessage(config.area, temp, after);
      }
    } catch (const DoorFailure& failure) {
      problems.push_back(AreaProblem(failure.what()));
      refused = true;
      break;
    }
    ++written;
  }
  if (written == 0) return false;
  std::vector<PendingExport> done(record.pending.begin(), record.pending.begin() + written);
  record.pending.erase(record.pending.begin(), record.pending.begin() + written);
  // Until the record says they are written, their linked temporary files say so.
  if (!TryWriteEchoRecord(store.Folder(), record, failure)) {
    problems.push_back(RecordWriteProblem(failure));
    return false;
  }
  for (const PendingExport& posting : done) ::unlink(TempFor(config, posting.msgid).c_str());
  return !refused;
}

}  // namespace quilltag
