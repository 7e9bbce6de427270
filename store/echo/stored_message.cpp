#include "store/echo/stored_message.h"

#include <array>
#include <cstdio>

namespace quilltag {
namespace {

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

void PutField(std::string& out, std::string_view text, size_t width) {
  std::string field(text.substr(0, width - 1));
  field.resize(width, '\0');
  out += field;
}

void PutNumber(std::string& out, uint16_t value) {
  out += static_cast<char>(value & 0xff);
  out += static_cast<char>(value >> 8);
}

// The field's text up to its NUL; false when the field has none. Bytes after the NUL are junk
// some tossers leave and are ignored.
bool GetField(std::string_view bytes, size_t offset, size_t width, std::string& text) {
  std::string_view field = bytes.substr(offset, width);
  size_t nul = field.find('\0');
  if (nul == std::string_view::npos) return false;
  text = std::string(field.substr(0, nul));
  return true;
}

uint16_t GetNumber(std::string_view bytes, size_t offset) {
  return static_cast<uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                               (static_cast<unsigned char>(bytes[offset + 1]) << 8));
}

bool ReadNumber(std::string_view text, size_t& pos, size_t digits, int& value) {
  value = 0;
  size_t start = pos;
  while (pos < text.size() && pos - start < digits && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return pos > start;
}

bool Expect(std::string_view text, size_t& pos, char c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

void SkipBlanks(std::string_view text, size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

bool Valid(const CivilTime& t) {
  return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= DaysInMonth(t.year, t.month) &&
         t.hour <= 23 && t.minute <= 59 && t.second <= 59;
}

}  // namespace

std::string EncodeStoredMessage(const StoredMessage& message) {
  std::string out;
  out.reserve(kMessageHeaderBytes + message.body.size() + 1);
  PutField(out, message.from, kFromBytes);
  PutField(out, message.to, kToBytes);
  PutField(out, message.subject, kSubjectBytes);
  PutField(out, message.date, kDateBytes);
  PutNumber(out, 0);  // times read
  PutNumber(out, message.destNode);
  PutNumber(out, message.origNode);
  PutNumber(out, 0);  // cost
  PutNumber(out, message.origNet);
  PutNumber(out, message.destNet);
  for (int i = 0; i < 4; ++i) PutNumber(out, 0);  // zones and points
  PutNumber(out, 0);                              // reply to
  PutNumber(out, message.attribute);
  PutNumber(out, 0);  // next reply
  out += message.body;
  out += '\0';
  return out;
}

std::optional<StoredMessage> DecodeStoredMessage(std::string_view bytes, std::string& problem) {
  if (bytes.size() > kMessageLimit) {
    problem = "larger than " + std::to_string(kMessageLimit) + " bytes";
    return std::nullopt;
  }
  if (bytes.size() <= kMessageHeaderBytes) {
    problem = "cut short (" + std::to_string(bytes.size()) + " bytes, no body)";
    return std::nullopt;
  }
  StoredMessage message;
  size_t offset = 0;
  const struct {
    std::string* text;
    size_t width;
    const char* name;
  } fields[] = {{&message.from, kFromBytes, "from"},
                {&message.to, kToBytes, "to"},
                {&message.subject, kSubjectBytes, "subject"},
                {&message.date, kDateBytes, "date"}};
  for (const auto& field : fields) {
    if (!GetField(bytes, offset, field.width, *field.text)) {
      problem = std::string("the ") + field.name + " field has no end";
      return std::nullopt;
    }
    offset += field.width;
  }
  message.destNode = GetNumber(bytes, 166);
  message.origNode = GetNumber(bytes, 168);
  message.origNet = GetNumber(bytes, 172);
  message.destNet = GetNumber(bytes, 174);
  message.attribute = GetNumber(bytes, 186);
  std::string_view body = bytes.substr(kMessageHeaderBytes);
  size_t nul = body.find('\0');
  if (nul == std::string_view::npos) {
    problem = "cut short (the text has no end)";
    return std::nullopt;
  }
  message.body = std::string(body.substr(0, nul));
  return message;
}

std::string MessageDate(const CivilTime& t) {
  char text[32];
  std::snprintf(text, sizeof text, "%02d %s %02d  %02d:%02d:%02d", t.day % 100,
                kMonths[(t.month - 1) % 12], t.year % 100, t.hour % 100, t.minute % 100,
                t.second % 100);
  return text;
}

std::optional<CivilTime> ParseMessageDate(std::string_view text) {
  CivilTime t;
  size_t pos = 0;
  SkipBlanks(text, pos);
  // The other form starts with the weekday's name.
  if (pos + 3 <= text.size() && text[pos] >= 'A' && text[pos] <= 'Z') {
    pos += 3;
    SkipBlanks(text, pos);
  }
  if (!ReadNumber(text, pos, 2, t.day)) return std::nullopt;
  SkipBlanks(text, pos);
  if (pos + 3 > text.size()) return std::nullopt;
  std::string_view month = text.substr(pos, 3);
  t.month = 0;
  for (size_t m = 0; m < kMonths.size(); ++m) {
    if (month == kMonths[m]) t.month = static_cast<int>(m) + 1;
  }
  if (t.month == 0) return std::nullopt;
  pos += 3;
  SkipBlanks(text, pos);
  int year = 0;
  size_t yearStart = pos;
  if (!ReadNumber(text, pos, 2, year) || pos - yearStart != 2) return std::nullopt;
  t.year = year >= 80 ? 1900 + year : 2000 + year;
  SkipBlanks(text, pos);
  if (!ReadNumber(text, pos, 2, t.hour) || !Expect(text, pos, ':') ||
      !ReadNumber(text, pos, 2, t.minute)) {
    return std::nullopt;
  }
  t.second = 0;
  if (pos < text.size() && text[pos] == ':') {
    ++pos;
    if (!ReadNumber(text, pos, 2, t.second)) return std::nullopt;
  }
  SkipBlanks(text, pos);
  if (pos != text.size() || !Valid(t)) return std::nullopt;
  return t;
}

int64_t SecondsOf(const CivilTime& t) {
  // Days from the civil date (proleptic Gregorian calendar).
  int64_t y = t.year - (t.month <= 2 ? 1 : 0);
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t mp = (t.month + 9) % 12;
  int64_t doy = (153 * mp + 2) / 5 + t.day - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  int64_t days = era * 146097 + doe - 719468;
  return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
}

std::string TzutcText(int offsetMinutes) {
  int magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char text[16];
  std::snprintf(text, sizeof text, "%s%02d%02d", offsetMinutes < 0 ? "-" : "", magnitude / 60 % 100,
                magnitude % 60);
  return text;
}

std::optional<int> ParseTzutc(std::string_view text) {
  size_t pos = 0;
  SkipBlanks(text, pos);
  int sign = 1;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    sign = text[pos] == '-' ? -1 : 1;
    ++pos;
  }
  int hhmm = 0;
  size_t start = pos;
  if (!ReadNumber(text, pos, 4, hhmm) || pos - start < 3) return std::nullopt;
  SkipBlanks(text, pos);
  if (pos != text.size() || hhmm / 100 > 23 || hhmm % 100 > 59) return std::nullopt;
  return sign * (hhmm / 100 * 60 + hhmm % 100);
}

int LocalOffsetMinutes(int64_t localSeconds, int64_t utcSeconds) {
  constexpr int64_t kQuarter = 15 * 60;
  int64_t difference = localSeconds - utcSeconds;
  // Rounded half away from zero, the same for offsets east and west.
  int64_t quarters = (difference + (difference < 0 ? -kQuarter / 2 : kQuarter / 2)) / kQuarter;
  return static_cast<int>(quarters * 15);
}

std::optional<CivilTime> ParseClockTexts(std::string_view date, std::string_view time) {
  CivilTime t;
  size_t pos = 0;
  if (!ReadNumber(date, pos, 2, t.month) || !Expect(date, pos, '-') ||
      !ReadNumber(date, pos, 2, t.day) || !Expect(date, pos, '-') ||
      !ReadNumber(date, pos, 4, t.year) || pos != date.size()) {
    return std::nullopt;
  }
  pos = 0;
  if (!ReadNumber(time, pos, 2, t.hour) || !Expect(time, pos, ':') ||
      !ReadNumber(time, pos, 2, t.minute) || !Expect(time, pos, ':') ||
      !ReadNumber(time, pos, 2, t.second) || pos != time.size()) {
    return std::nullopt;
  }
  if (!Valid(t)) return std::nullopt;
  return t;
}

}  // namespace quilltag
