#include "store/echo/echo_export.h"

#include <cstdio>

#include "platform/failure.h"
#include "platform/numeric.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_outbox.h"
#include "store/echo/echo_record.h"
#include "store/echo/ibol_body.h"
#include "store/echo/message_area.h"
#include "store/echo/pipe_codes.h"
#include "store/echo/wall_order.h"
#include "store/echo/wall_redo.h"
#include "store/wall_store.h"

namespace quilltag {
namespace {

constexpr const char* kDoorName = "QuillTag";

// The entry as the wall file gives it back: cut to its field, trailing blanks gone.
std::string WallForm(std::string_view text, size_t width) {
  return TrimTrailingBlanks(text.substr(0, width));
}

// The posting as a oneliner of the network: the signature without colour codes as its author,
// the board's ORIGIN as its source, the text's colour codes as pipe codes.
StoredMessage PostingMessage(const std::string& programVersion, const EchoConfig& config,
                             const BoardClock& when, const std::string& msgid,
                             std::string_view signature, std::string_view text) {
  const std::string version = std::string(kDoorName) + " " + programVersion;
  IbolBody ibol;
  ibol.author = EscapeTypedPipeCodes(TrimBlanks(WithoutColorCodes(signature)));
  if (ibol.author.empty()) ibol.author = "Anonymous";
  ibol.source = config.origin;
  ibol.oneliners = {ColorCodesToPipeCodes(text)};
  StoredMessage message;
  message.from = ibol.author;
  message.to = std::string(kIbolTo);
  message.subject = std::string(kIbolSubject);
  message.date = MessageDate(when.local);
  message.origNet = static_cast<uint16_t>(config.address.net);
  message.origNode = static_cast<uint16_t>(config.address.node);
  message.attribute = kAttributeLocal;
  message.body = "\x01MSGID: " + msgid + "\r";
  message.body += "\x01TZUTC: " + TzutcText(when.offsetMinutes) + "\r";
  message.body +=
      "\x01"
      "CHRS: CP437 2\r";
  message.body += "\x01PID: " + version + "\r";
  message.body += EncodeIbolBody(ibol);
  message.body += "\r--- " + version + "\r";
  message.body += " * Origin: " + config.origin + " (" + FtnAddressText(config.address) + ")\r";
  return message;
}

// The calendar time of a SecondsOf count.
CivilTime CivilOf(int64_t seconds) {
  int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  int64_t rest = seconds - days * 86400;
  // Days since 1970-01-01 to a date in the proleptic Gregorian calendar.
  int64_t z = days + 719468;
  int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  int64_t doe = z - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  CivilTime time;
  time.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  time.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  time.year = static_cast<int>(yoe + era * 400 + (time.month <= 2 ? 1 : 0));
  time.hour = static_cast<int>(rest / 3600);
  time.minute = static_cast<int>(rest / 60 % 60);
  time.second = static_cast<int>(rest % 60);
  return time;
}

}  // namespace

std::string ComposeExportMessage(Clock& clock, const std::string& version, const EchoConfig& config,
                                 const PendingExport& posting) {
  // The posting's UTC time, written as the board's local time with the board's offset now; a
  // posting kept over a change of the offset keeps its moment in UTC.
  const BoardClock now = ReadBoardClock(clock);
  BoardClock when{CivilOf(posting.time + int64_t{now.offsetMinutes} * 60), posting.time,
                  now.offsetMinutes};
  return EncodeStoredMessage(
      PostingMessage(version, config, when, posting.msgid, posting.sig, posting.text));
}

CivilTime BoardTime(Clock& clock) {
  std::string date = clock.DateText();
  std::string time = clock.TimeText();
  std::optional<CivilTime> now = ParseClockTexts(date, time);
  if (!now) throw DoorFailure("the clock's date " + date + " " + time + " cannot be read");
  return *now;
}

BoardClock ReadBoardClock(Clock& source) {
  BoardClock clock;
  clock.local = BoardTime(source);
  clock.utc = static_cast<int64_t>(source.EpochSeconds());
  clock.offsetMinutes = LocalOffsetMinutes(SecondsOf(clock.local), clock.utc);
  return clock;
}

std::optional<WallEntries> PostToSharedWall(WallStore& store, std::string_view signature,
                                            std::string_view text,
                                            const std::function<void()>& whileLocked,
                                            const std::function<void()>& checkFirst) {
  // A configuration that cannot be read leaves the wall local for the session, except that when
  // the record names this wall as the shared one, the posting is kept for export.
  std::optional<EchoConfig> config;
  try {
    config = store.SharedConfig();
    if (!config) return std::nullopt;
  } catch (const DoorFailure& failure) {
    SayEchoProblems(store.Report(), {ConfigProblem(failure.what())});
    std::string problem;
    if (ReadEchoRecord(store.Folder(), problem).sharedWall != store.Number()) return std::nullopt;
  }
  const BoardClock clock = ReadBoardClock(store.TheClock());
  const int64_t now = clock.utc;
  EchoRecord record;
  std::vector<EchoProblem> problems;
  bool recordWritten = false;
  WallEntries stands = store.ChangeIf(
      [&](WallEntries& entries) {
        if (checkFirst) checkFirst();
        std::string problem;
        record = ReadEchoRecord(store.Folder(), problem);
        if (!problem.empty()) problems.push_back(RecordProblem(problem));
        TimeRecordInUtc(record, clock.offsetMinutes);
        if (FinishRedo(record, entries)) store.NoteRedone(entries);
        if (config) record.sharedWall = config->wall;
        PendingExport kept{now, "", std::string(signature), std::string(text)};
        if (config) {
          GiveMsgid(*config, record, now, kept, problems);
        }
        TimedEntry posting{now, kept.msgid, WallForm(signature, kSignatureBytes),
                           WallForm(text, kTextBytes), config ? config->origin : ""};
        std::optional<PendingExport> dropped = record.AddPending(std::move(kept));
        if (dropped) {
          problems.push_back(ExportProblem(
              "more than " + std::to_string(EchoRecord::kPendingLimit) +
              " postings kept for export: the oldest given up (" + dropped->text + ")"));
        }
        const WallEntries before = entries;
        MergeIntoWall(entries, record.timed, {posting});
        // The record (the posting kept for export, the wall about to be written) goes first: a
        // kill before the wall is replaced is finished from it. Without it the posting still
        // stands, on this wall only: a caller is never refused for the mail side.
        NoteRedo(record, before, entries);
        store.NotePosted(posting, entries);
        store.NoteQueuedLog(before, entries);
        std::string failure;
        recordWritten = TryWriteEchoRecord(store.Folder(), record, failure);
        if (!recordWritten) problems.push_back(RecordWriteProblem(failure));
        return true;
      },
      [&] {
        if (whileLocked) whileLocked();
        if (config && recordWritten) WritePendingExports(store, *config, record, now, problems);
      });
  SayEchoProblems(store.Report(), problems);
  return stands;
}

}  // namespace quilltag
