#include "store/echo/message_charset.h"

#include "platform/cp437.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

constexpr std::string_view kChrsKludge =
    "\x01"
    "CHRS:";

}  // namespace

bool NamesUtf8(std::string_view body) {
  // The first CHRS kludge counts; kludge lines end in CR (a writer's LF is taken too).
  for (size_t at = 0; at < body.size();) {
    size_t end = body.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    if (line.substr(0, kChrsKludge.size()) == kChrsKludge) {
      std::string value = TrimBlanks(line.substr(kChrsKludge.size()));
      std::string_view name = std::string_view(value).substr(0, value.find(' '));
      return EqualIgnoringCase(name, "UTF-8") || EqualIgnoringCase(name, "UTF8");
    }
    at = end + 1;
  }
  return false;
}

std::string Utf8TextToCp437(std::string_view utf8) {
  Utf8Decoder decoder;
  std::u32string points;
  for (char c : utf8) decoder.Feed(static_cast<uint8_t>(c), points);
  if (decoder.Pending()) points += U'\uFFFD';
  std::string out;
  out.reserve(points.size());
  for (char32_t cp : points) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      continue;
    }
    int byte = UnicodeToCp437(cp);
    out += byte < 0x20 || byte == 0x7F ? '?' : static_cast<char>(byte);
  }
  return out;
}

}  // namespace quilltag
