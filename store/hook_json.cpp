/*
 * Builds the JSON object that the hook reads. Each text field is converted from code page 437 to
 * UTF-8 with JSON escapes. Shown forms of the signature and text are made by stripping colour
 * codes, and the posting time is written as UTC.
 */
#include "store/hook_json.h"

#include <cstdio>
#include <ctime>

#include "platform/cp437.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

void AppendEscaped(std::string& out, char32_t codePoint) {
  switch (codePoint) {
    case U'"':
      out += "\\\"";
      return;
    case U'\\':
      out += "\\\\";
      return;
    default:
      break;
  }
  if (codePoint < 0x20 || codePoint == 0x7f || codePoint == 0x2028 || codePoint == 0x2029) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(codePoint));
    out += escape;
    return;
  }
  AppendUtf8(out, codePoint);
}

// A code page 437 text as a JSON string: its characters in UTF-8, a control byte as itself.
std::string Quoted(std::string_view cp437) {
  std::string out = "\"";
  for (char c : cp437) {
    unsigned char byte = static_cast<unsigned char>(c);
    // Bytes below 0x80 keep their own value, so control bytes reach the escape instead of being
    // mapped to code page graphics.
    AppendEscaped(out, byte < 0x80 ? static_cast<char32_t>(byte) : Cp437ToUnicode(byte));
  }
  return out + "\"";
}

}  // namespace

std::string ShownField(std::string_view typed) {
  std::string text = TrimTrailingBlanks(typed);
  for (char& c : text) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  std::string shown;
  for (size_t i = 0; i < text.size(); ++i) {
    // A backquote takes its next character with it: "`4Rita" shows as "Rita". A final lone
    // backquote is kept by this loop.
    if (text[i] == '`' && i + 1 < text.size()) {
      ++i;  // a colour code: the backquote and its character
      continue;
    }
    shown += text[i];
  }
  // The lone final backquote is dropped: "Hi`" shows as "Hi". The size test is on the whole text,
  // so a field that is only "`" stays "`".
  if (text.size() != 1 && !shown.empty() && shown.back() == '`') shown.pop_back();
  return TrimTrailingBlanks(shown);
}

std::string IsoUtcTime(int64_t epochSeconds) {
  std::time_t seconds = static_cast<std::time_t>(epochSeconds);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[64];
  // For example, 0 seconds gives "1970-01-01T00:00:00Z".
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

std::string HookJson(const HookLine& line) {
  std::string json = "{\"wall\": " + std::to_string(line.wall);
  json += ", \"signature\": " + Quoted(line.sig);
  json += ", \"text\": " + Quoted(line.text);
  json += ", \"signatureShown\": " + Quoted(ShownField(line.sig));
  json += ", \"textShown\": " + Quoted(ShownField(line.text));
  json += ", \"posted\": \"" + IsoUtcTime(line.posted) + "\"";
  json += ", \"board\": ";
  if (line.board) {
    json += "{\"name\": " + Quoted(line.board->name) +
            ", \"address\": " + Quoted(line.board->address) + "}";
  } else {
    json += "null";
  }
  // The closing line feed is stripped when the object is queued and put back when it is read.
  return json + "}\n";
}

}  // namespace quilltag
