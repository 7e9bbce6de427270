#include "doorinfo/bbsdev_drop.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "doorinfo/caller_name.h"
#include "doorinfo/control_bytes.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

constexpr size_t kShownLength = 40;  // a value kept only to be shown to the sysop

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool AllDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), IsDigit);
}

// A decimal number of at most nine digits, or nothing.
std::optional<int64_t> SmallNumber(std::string_view text) {
  if (!AllDigits(text) || text.size() > 9) return std::nullopt;
  int64_t value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

// UTF-8 text as the door keeps it: code page 437, no control bytes, trimmed and cut.
std::string DoorText(std::string_view utf8, size_t length) {
  std::string text = TrimBlanks(BlankControlBytes(Utf8ToCp437(utf8)));
  return TrimBlanks(text.substr(0, length));
}

std::string Quoted(std::string_view utf8) {
  return "\"" + DoorText(utf8, kShownLength) + "\"";
}

// The file's lines: split at LF, one CR before it belonging to the line end.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\r') != std::string_view::npos) {
      throw DoorFailure("line " + std::to_string(lines.size() + 1) +
                        " holds a CR that ends no line (lines end in CR LF or LF)");
    }
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// Version 1.0 has exactly 19 lines; a later 1.x may add lines after them, which are not read.
void CheckVersionAndLines(std::string_view version, size_t lines) {
  bool one = version.size() >= 3 && version.substr(0, 2) == "1." && AllDigits(version.substr(2));
  if (!one) {
    throw DoorFailure("line 1: version " + Quoted(version) + " is not 1.x, the version read here");
  }
  bool exact = version == "1.0";
  if (lines < kBbsDevLines || (exact && lines > kBbsDevLines)) {
    throw DoorFailure(std::to_string(lines) + " lines; version " + std::string(version) + " has " +
                      (exact ? "exactly " : "at least ") + std::to_string(kBbsDevLines));
  }
}

void ReadLink(std::string_view type, std::string_view parameters, BbsDevDrop& drop) {
  if (type == "local") {
    drop.link = BbsDevDrop::Link::kLocal;
  } else if (type == "stdio") {
    drop.link = BbsDevDrop::Link::kStdio;
  } else if (type == "socket") {
    std::optional<int64_t> socket = SmallNumber(parameters);
    if (!socket || *socket < 1 || *socket > 32767) {
      throw DoorFailure(
          "line 3: socket " + Quoted(parameters) +
          " is not a descriptor from 1 to 32767 (0, standard input, is a stdio door)");
    }
    drop.link = BbsDevDrop::Link::kSocket;
    drop.socket = static_cast<int16_t>(*socket);
  } else if (type == "serial" || type == "winserial" || type == "uart" || type == "fossil") {
    throw DoorFailure("line 2: communications type " + Quoted(type) +
                      " is a serial line this door does not drive from BBSDEV.DRP; run it as a " +
                      "stdio or socket door, or describe the line in a LINKTO description");
  } else {
    throw DoorFailure("line 2: " + Quoted(type) + " is no communications type");
  }
}

int ScreenSize(std::string_view text) {
  std::optional<int64_t> value = SmallNumber(text);
  return value && *value >= 1 && *value <= 65535 ? static_cast<int>(*value) : 0;
}

// YYYY-MM-DDTHH:MM:SSZ in UTC, as seconds since 1970; nothing when it is not such a time.
std::optional<int64_t> UtcTime(std::string_view text) {
  if (text.size() != 20) return std::nullopt;
  constexpr size_t kDigitsAt[] = {0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15, 17, 18};
  for (size_t at : kDigitsAt) {
    if (!IsDigit(text[at])) return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != 't') || text[13] != ':' ||
      text[16] != ':' || (text[19] != 'Z' && text[19] != 'z')) {
    return std::nullopt;
  }
  auto number = [&](size_t at, size_t digits) {
    return static_cast<int>(*SmallNumber(text.substr(at, digits)));
  };
  using namespace std::chrono;
  year_month_day date{year(number(0, 4)), month(static_cast<unsigned>(number(5, 2))),
                      day(static_cast<unsigned>(number(8, 2)))};
  int hours = number(11, 2), minutes = number(14, 2), seconds = number(17, 2);
  if (!date.ok() || hours > 23 || minutes > 59 || seconds > 60) return std::nullopt;
  int64_t days = sys_days(date).time_since_epoch().count();
  return days * 86400 + hours * 3600 + minutes * 60 + seconds;
}

// Pieces of one to eight letters or digits joined by '-', the first of letters only.
bool WellFormedLanguage(std::string_view tag) {
  if (tag.empty() || tag.size() > 35) return false;
  size_t start = 0;
  bool first = true;
  while (start <= tag.size()) {
    size_t end = std::min(tag.find('-', start), tag.size());
    std::string_view piece = tag.substr(start, end - start);
    if (piece.empty() || piece.size() > 8) return false;
    for (char c : piece) {
      if (!IsLetter(c) && (first || !IsDigit(c))) return false;
    }
    first = false;
    start = end + 1;
  }
  return true;
}

}  // namespace

BbsDevDrop ParseBbsDevDrop(std::string_view bytes, double now) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") throw DoorFailure("starts with a byte-order mark");
  if (!IsWellFormedUtf8(bytes)) throw DoorFailure("is not UTF-8 throughout");
  std::vector<std::string_view> lines = SplitLines(bytes);
  std::string version = TrimBlanks(lines.empty() ? std::string_view() : lines[0]);
  CheckVersionAndLines(version, lines.size());

  BbsDevDrop drop;
  std::string type = TrimBlanks(lines[1]);
  std::string parameters = TrimBlanks(lines[2]);
  ReadLink(type, parameters, drop);

  drop.alias = DoorText(lines[3], kBbsDevAliasLength);
  if (drop.alias.empty()) throw DoorFailure("line 4: the caller's alias is empty");

  drop.width = ScreenSize(TrimBlanks(lines[5]));
  drop.height = ScreenSize(TrimBlanks(lines[6]));
  drop.ansi = TrimBlanks(lines[7]) == "Y";
  drop.saysNoAnsi = TrimBlanks(lines[7]) == "N";

  std::string logoff = TrimBlanks(lines[10]);
  if (!logoff.empty()) {
    std::optional<int64_t> at = UtcTime(logoff);
    if (!at) {
      throw DoorFailure("line 11: logoff time " + Quoted(logoff) + " is not YYYY-MM-DDTHH:MM:SSZ");
    }
    drop.secondsLeft = std::max<int64_t>(0, *at - static_cast<int64_t>(std::floor(now)));
  }

  std::string charset = TrimBlanks(lines[11]);
  std::string upper = UpperCase(charset);
  drop.utf8 = upper == "UTF-8" || upper == "UTF8" || upper == "CSUTF8";
  drop.charset = DoorText(charset, kShownLength);
  std::string language = TrimBlanks(lines[12]);
  drop.languageWellFormed = WellFormedLanguage(language);
  drop.language = DoorText(language, kShownLength);
  drop.node = DoorText(lines[17], kShownLength);
  return drop;
}

bool NamesBbsDevDrop(std::string_view path) {
  size_t slash = path.find_last_of("/\\");
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  return UpperCase(name) == kBbsDevFileName;
}

}  // namespace quilltag
