#include "platform/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace quilltag {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

constexpr std::array<char16_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00-07
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08-0F
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10-17
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18-1F
};

constexpr std::array<char16_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Other code points that commonly stand for a code page 437 character.
constexpr std::array<std::pair<char16_t, uint8_t>, 8> kAliases = {{
    {0x03B2, 0xE1},  // beta for sharp s
    {0x2211, 0xE4},  // n-ary sum for sigma
    {0x03BC, 0xE6},  // mu for micro
    {0x2126, 0xEA},  // ohm for omega
    {0x00F0, 0xEB},  // eth for delta
    {0x2205, 0xED},  // empty set for phi
    {0x00F8, 0xED},  // o with stroke for phi
    {0x2208, 0xEE},  // element of for epsilon
}};

struct ReverseEntry {
  char32_t codePoint;
  uint8_t byte;
};

// Every glyph above 127 with its byte, sorted by code point for a binary search.
const std::array<ReverseEntry, 32 + 1 + 128 + kAliases.size()>& ReverseTable() {
  static const auto table = [] {
    std::array<ReverseEntry, 32 + 1 + 128 + kAliases.size()> t{};
    size_t n = 0;
    for (int b = 0; b < 32; ++b) t[n++] = {kLowGlyphs[b], static_cast<uint8_t>(b)};
    t[n++] = {0x2302, 0x7F};
    for (int b = 0; b < 128; ++b) t[n++] = {kHighGlyphs[b], static_cast<uint8_t>(128 + b)};
    for (auto [cp, b] : kAliases) t[n++] = {cp, b};
    std::stable_sort(t.begin(), t.end(), [](const ReverseEntry& a, const ReverseEntry& b) {
      return a.codePoint < b.codePoint;
    });
    return t;
  }();
  return table;
}

}  // namespace

char32_t Cp437ToUnicode(uint8_t byte) {
  if (byte < 32) return kLowGlyphs[byte];
  if (byte == 127) return 0x2302;
  if (byte < 128) return byte;
  return kHighGlyphs[byte - 128];
}

int UnicodeToCp437(char32_t codePoint) {
  if (codePoint < 128) return static_cast<int>(codePoint);
  const auto& table = ReverseTable();
  auto it = std::lower_bound(table.begin(), table.end(), codePoint,
                             [](const ReverseEntry& e, char32_t cp) { return e.codePoint < cp; });
  if (it == table.end() || it->codePoint != codePoint) return -1;
  // The blank glyph of byte 0 is the space itself, handled above.
  return it->byte;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, Cp437ToUnicode(static_cast<uint8_t>(c)));
  return out;
}

void Utf8Decoder::Feed(uint8_t byte, std::u32string& out) {
  if (needed_ > 0) {
    if ((byte & 0xC0) == 0x80) {
      partial_ = (partial_ << 6) | (byte & 0x3F);
      if (--needed_ > 0) return;
      bool valid =
          partial_ >= min_ && partial_ <= 0x10FFFF && !(partial_ >= 0xD800 && partial_ <= 0xDFFF);
      out += valid ? partial_ : kReplacement;
      return;
    }
    // The sequence broke off: report it and read this byte afresh.
    needed_ = 0;
    out += kReplacement;
  }
  if (byte < 0x80) {
    out += byte;
  } else if ((byte & 0xE0) == 0xC0) {
    partial_ = byte & 0x1F;
    needed_ = 1;
    min_ = 0x80;
  } else if ((byte & 0xF0) == 0xE0) {
    partial_ = byte & 0x0F;
    needed_ = 2;
    min_ = 0x800;
  } else if ((byte & 0xF8) == 0xF0) {
    partial_ = byte & 0x07;
    needed_ = 3;
    min_ = 0x10000;
  } else {
    out += kReplacement;
  }
}

std::string Utf8ToCp437(std::string_view utf8, char unknown) {
  Utf8Decoder decoder;
  std::u32string points;
  for (char c : utf8) decoder.Feed(static_cast<uint8_t>(c), points);
  if (decoder.Pending()) points += kReplacement;
  std::string out;
  out.reserve(points.size());
  for (char32_t cp : points) {
    int b = UnicodeToCp437(cp);
    out += b < 0 ? unknown : static_cast<char>(b);
  }
  return out;
}

}  // namespace quilltag
