#include "wall/echo/echo_export.h"

#include <cstdio>

#include "platform/failure.h"
#include "session/numeric.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/echo_record.h"
#include "wall/echo/message_area.h"
#include "wall/echo/wall_order.h"
#include "wall/wall_file.h"

namespace quilltag {
namespace {

constexpr const char* kDoorName = "QuillTag";

// The entry as the wall file gives it back: cut to its field, trailing blanks gone.
std::string WallForm(std::string_view text, size_t width) {
  return TrimTrailingBlanks(text.substr(0, width));
}

StoredMessage PostingMessage(Session& s, const EchoConfig& config, const CivilTime& when,
                             const std::string& msgid, std::string_view signature,
                             std::string_view text) {
  const std::string board = FtnAddressText(config.address);
  StoredMessage message;
  message.from = std::string(signature);
  message.to = "All";
  message.subject = std::string(kDoorName) + " wall";
  message.date = MessageDate(when);
  message.origNet = static_cast<uint16_t>(config.address.net);
  message.origNode = static_cast<uint16_t>(config.address.node);
  message.attribute = kAttributeLocal;
  message.body = "\x01MSGID: " + msgid + "\r";
  message.body += "\x01PID: " + std::string(kDoorName) + " " + s.ProgramVersion + "\r";
  message.body += std::string(text) + "\r";
  message.body += "\r--- " + std::string(kDoorName) + " " + s.ProgramVersion + "\r";
  message.body += " * Origin: " + config.origin + " (" + board + ")\r";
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
        CivilTime when = BoardTime(s);
        int64_t now = SecondsOf(when);
        char serial[16];
        std::snprintf(serial, sizeof serial, "%08x", record.NextSerial(now));
        TimedEntry posting{now, FtnAddressText(config->address) + " " + serial,
                           WallForm(signature, kSignatureBytes), WallForm(text, kTextBytes)};
        message =
            EncodeStoredMessage(PostingMessage(s, *config, when, posting.msgid, signature, text));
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
