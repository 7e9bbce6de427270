#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilltag {

// A message of a *.msg area in the stored-message form: a 190-byte header (from, to and subject
// as NUL-padded fixed fields, the date as text, 16-bit little-endian numbers) and a body that
// ends at a NUL byte, its lines ended by CR.
inline constexpr size_t kMessageHeaderBytes = 190;
inline constexpr size_t kFromBytes = 36;
inline constexpr size_t kToBytes = 36;
inline constexpr size_t kSubjectBytes = 72;
inline constexpr size_t kDateBytes = 20;
// Larger messages are not what this door writes; they are refused unread.
inline constexpr size_t kMessageLimit = 16 * 1024;

inline constexpr uint16_t kAttributeSent = 0x0008;
inline constexpr uint16_t kAttributeLocal = 0x0100;

struct StoredMessage {
  std::string from;
  std::string to;
  std::string subject;
  std::string date;  // "DD Mon YY  HH:MM:SS"
  uint16_t destNode = 0;
  uint16_t origNode = 0;
  uint16_t origNet = 0;
  uint16_t destNet = 0;
  uint16_t attribute = 0;
  std::string body;  // without the closing NUL
};

// The message's bytes; text fields are cut to leave room for their NUL.
std::string EncodeStoredMessage(const StoredMessage& message);

// The message held by the bytes, or nothing with problem saying what is wrong with them (too
// short, too long, a field or the body without its NUL). What follows the body's NUL is ignored.
std::optional<StoredMessage> DecodeStoredMessage(std::string_view bytes, std::string& problem);

// A calendar time of the board's clock.
struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};

// "DD Mon YY  HH:MM:SS" for the time.
std::string MessageDate(const CivilTime& time);

// Reads a message date ("DD Mon YY  HH:MM:SS", or the other common form "Www DD Mon YY HH:MM");
// two-digit years 80-99 are 1980-1999, the rest 2000-2079.
std::optional<CivilTime> ParseMessageDate(std::string_view text);

// Seconds from 1 January 1970 on the same clock, for ordering.
int64_t SecondsOf(const CivilTime& time);

// A message's time zone, the TZUTC kludge's value: the writer's local time minus UTC in minutes
// as [-]hhmm, without a plus sign ("0100", "-0500", "0000").
std::string TzutcText(int offsetMinutes);

// The offset a TZUTC value gives, in minutes; a leading '+' is accepted, as some writers put it.
// Nothing for anything else, or for an offset of a day or more.
std::optional<int> ParseTzutc(std::string_view text);

// The offset between a local clock and UTC in minutes, from the same moment on both (seconds
// numbered as SecondsOf numbers them), rounded to the nearest quarter of an hour: every time
// zone's offset is a whole number of quarters, and the two clocks are read a moment apart.
int LocalOffsetMinutes(int64_t localSeconds, int64_t utcSeconds);

// The clock's "MM-DD-YYYY" and "HH:MM:SS" texts as a time; nothing when they are not such texts.
std::optional<CivilTime> ParseClockTexts(std::string_view date, std::string_view time);

}  // namespace quilltag
