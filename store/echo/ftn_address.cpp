#include "store/echo/ftn_address.h"

namespace quilltag {
namespace {

// Reads decimal digits at pos (at most five, 0-65535: a header field holds 16 bits).
std::optional<int> ReadPart(std::string_view text, size_t& pos) {
  size_t start = pos;
  long value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 5) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  if (pos == start || value > 65535) return std::nullopt;
  return static_cast<int>(value);
}

}  // namespace

std::optional<FtnAddress> ParseFtnAddress(std::string_view text) {
  size_t at = text.find('@');
  if (at != std::string_view::npos) text = text.substr(0, at);
  FtnAddress address;
  size_t pos = 0;
  auto zone = ReadPart(text, pos);
  if (!zone || pos >= text.size() || text[pos++] != ':') return std::nullopt;
  auto net = ReadPart(text, pos);
  if (!net || pos >= text.size() || text[pos++] != '/') return std::nullopt;
  auto node = ReadPart(text, pos);
  if (!node) return std::nullopt;
  address.zone = *zone;
  address.net = *net;
  address.node = *node;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    auto point = ReadPart(text, pos);
    if (!point) return std::nullopt;
    address.point = *point;
  }
  if (pos != text.size() || address.zone == 0) return std::nullopt;
  return address;
}

std::string FtnAddressText(const FtnAddress& address) {
  std::string text = std::to_string(address.zone) + ":" + std::to_string(address.net) + "/" +
                     std::to_string(address.node);
  if (address.point != 0) text += "." + std::to_string(address.point);
  return text;
}

}  // namespace quilltag
