#include "doorinfo/caller_name.h"

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/cp437.h"

namespace quilltag {
namespace {

// The length of the UTF-8 sequence that starts at text[at] when it is well formed (no overlong
// forms, no surrogates, nothing above U+10FFFF); 0 when it is not; nothing when it is well formed
// so far but the text ends before it does.
std::optional<size_t> SequenceLength(std::string_view text, size_t at) {
  auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
  uint8_t lead = byte(at);
  if (lead < 0x80) return 1;
  size_t length = 0;
  uint8_t low = 0x80, high = 0xBF;  // the second byte's range
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  for (size_t i = 1; i < length; ++i) {
    if (at + i >= text.size()) return std::nullopt;
    uint8_t next = byte(at + i);
    if (i == 1 ? (next < low || next > high) : (next < 0x80 || next > 0xBF)) return 0;
  }
  return length;
}

}  // namespace

std::string Utf8NameToCp437(std::string_view name) {
  size_t at = 0;
  bool multiByte = false;
  while (at < name.size()) {
    std::optional<size_t> length = SequenceLength(name, at);
    if (!length) break;  // cut short by the field's length
    if (*length == 0) return std::string(name);
    multiByte = multiByte || *length > 1;
    at += *length;
  }
  if (!multiByte) return std::string(name.substr(0, at));
  return Utf8ToCp437(name.substr(0, at));
}

bool IsWellFormedUtf8(std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    std::optional<size_t> length = SequenceLength(text, at);
    if (!length || *length == 0) return false;
    at += *length;
  }
  return true;
}

}  // namespace quilltag
