#include "wall/echo/echo_export.h"

#include <cstdio>

#include "platform/failure.h"
#include "session/numeric.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/echo_record.h"
#include "wall/echo/ibol_body.h"
#include "wall/echo/message_area.h"
#include "wall/echo/pipe_codes.h"
#include "wall/echo/wall_order.h"
#include "wall/wall_file.h"

namespace quilltag {
namespace {

constexpr const char* kDoorName = "QuillTag";

// The entry as the wall file gives it back: cut to its field, trailing blanks gone.
std::string WallForm(std::string_view text, size_t width) {
  return TrimTrailingBlanks(text.substr(0, width));
}

// The posting as a oneliner of the network: the signature without colour codes as its author,
// the board's ORIGIN as its source, the text's colour codes as pipe codes.
StoredMessage PostingMessage(Session& s, const EchoConfig& config, const BoardClock& when,
                             const std::string& msgid, std::string_view signature,
                             std::string_view text) {
  const std::string version = std::string(kDoorName) + " " + s.ProgramVersion;
  IbolBody ibol;
  ibol.author = TrimBlanks(WithoutColorCodes(signature));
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

}  // namespace

CivilTime BoardTime(Session& s) {
  std::string date = s.clock.DateText();
  std::string time = s.clock.TimeText();
  std::optional<CivilTime> now = ParseClockTexts(date, time);
  if (!now) throw DoorFailure("the clock's date " + date + " " + time + " cannot be read");
  return *now;
}

BoardClock ReadBoardClock(Session& s) {
  BoardClock clock;
  clock.local = BoardTime(s);
  clock.utc = static_cast<int64_t>(s.clock.EpochSeconds());
  clock.offsetMinutes = LocalOffsetMinutes(SecondsOf(clock.local), clock.utc);
  return clock;
}

bool PostToSharedWall(Session& s, std::string_view signature, std::string_view text,
                      const std::function<void()>& whileLocked,
                      const std::function<void()>& checkFirst) {
  std::optional<EchoConfig> config = SharedWallConfig(s);
  if (!config) return false;
  EchoRecord record;
  std::string message;
  ChangeWall(
      s,
      [&](WallEntries& entries) {
        if (checkFirst) checkFirst();
        record = ReadEchoRecord();
        BoardClock when = ReadBoardClock(s);
        TimeRecordInUtc(record, when.offsetMinutes);
        char serial[16];
        std::snprintf(serial, sizeof serial, "%08x", record.NextSerial(when.utc));
        TimedEntry posting{when.utc, FtnAddressText(config->address) + " " + serial,
                           WallForm(signature, kSignatureBytes), WallForm(text, kTextBytes),
                           config->origin};
        message = EncodeStoredMessage(
            PostingMessage(s, *config, when, posting.msgid, signature, posting.text));
        MergeIntoWall(entries, record.timed, {posting});
      },
      [&] {
        if (whileLocked) whileLocked();
        // The record first: should the area refuse the message, the wall still knows when its
        // entry was posted and the serial is not used again.
        WriteEchoRecord(record);
        WriteNewMessage(config->area, message);
      });
  return true;
}

}  // namespace quilltag
