#include "admin/web_text.h"

#include <nettle/sha1.h>

#include <array>
#include <cstdio>
#include <ctime>

#include "platform/cp437.h"

namespace quilltag::admin {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

std::array<uint8_t, SHA1_DIGEST_SIZE> Sha1(std::string_view bytes) {
  sha1_ctx ctx;
  sha1_init(&ctx);
  sha1_update(&ctx, bytes.size(), reinterpret_cast<const uint8_t*>(bytes.data()));
  std::array<uint8_t, SHA1_DIGEST_SIZE> digest{};
  sha1_digest(&ctx, digest.size(), digest.data());
  return digest;
}

// Escapes the five characters markup gives a meaning to.
bool AppendMarkupReference(std::string& out, char c) {
  switch (c) {
    case '&':
      out += "&amp;";
      return true;
    case '<':
      out += "&lt;";
      return true;
    case '>':
      out += "&gt;";
      return true;
    case '"':
      out += "&quot;";
      return true;
    case '\'':
      out += "&#39;";
      return true;
    default:
      return false;
  }
}

// The length of a bidirectional override or isolate control (U+202A-U+202E, U+2066-U+2069) in
// UTF-8 at utf8[i], or 0: a name holding one could turn the rest of a line around.
size_t BidiControlLength(std::string_view utf8, size_t i) {
  if (i + 2 >= utf8.size() || utf8[i] != '\xe2') return 0;
  unsigned char second = static_cast<unsigned char>(utf8[i + 1]);
  unsigned char third = static_cast<unsigned char>(utf8[i + 2]);
  if (second == 0x80 && third >= 0xaa && third <= 0xae) return 3;
  if (second == 0x81 && third >= 0xa6 && third <= 0xa9) return 3;
  return 0;
}

}  // namespace

std::string HtmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (size_t bidi = BidiControlLength(utf8, i); bidi > 0) {
      i += bidi - 1;
      continue;
    }
    char c = utf8[i];
    unsigned char byte = static_cast<unsigned char>(c);
    if (AppendMarkupReference(out, c)) continue;
    // No control character reaches the page: the door shows them as blanks.
    out += (byte < 0x20 || byte == 0x7f) ? ' ' : c;
  }
  return out;
}

std::string JsonEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (size_t bidi = BidiControlLength(utf8, i); bidi > 0) {
      i += bidi - 1;
      continue;
    }
    unsigned char byte = static_cast<unsigned char>(utf8[i]);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += static_cast<char>(byte);
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\u00";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    } else if (byte == 0xe2 && i + 2 < utf8.size() && utf8[i + 1] == '\x80' &&
               (utf8[i + 2] == '\xa8' || utf8[i + 2] == '\xa9')) {
      // U+2028 and U+2029 end a line in older JavaScript.
      out += utf8[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else if (byte == '<' || byte == '>' || byte == '&') {
      // Never markup, should the JSON ever be pasted into a page.
      out += "\\u00";
      out += kHexDigits[byte >> 4];
      out += kHexDigits[byte & 15];
    } else {
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::string XmlEscape(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 16);
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (size_t bidi = BidiControlLength(utf8, i); bidi > 0) {
      i += bidi - 1;
      continue;
    }
    char c = utf8[i];
    unsigned char byte = static_cast<unsigned char>(c);
    if (AppendMarkupReference(out, c)) continue;
    if ((byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r') || byte == 0x7f) {
      AppendUtf8(out, 0xfffd);
    } else {
      out += c;
    }
  }
  return out;
}

std::string TypedField(std::string_view cp437) {
  while (!cp437.empty() && cp437.back() == '\0') cp437.remove_suffix(1);
  std::string out;
  out.reserve(cp437.size() + 16);
  for (char c : cp437) {
    unsigned char byte = static_cast<unsigned char>(c);
    AppendUtf8(out, (byte < 0x20 || byte == 0x7f) ? char32_t{byte} : Cp437ToUnicode(byte));
  }
  return out;
}

std::string Rfc3339Utc(int64_t epochSeconds) {
  std::time_t seconds = static_cast<std::time_t>(epochSeconds);
  std::tm utc{};
  if (::gmtime_r(&seconds, &utc) == nullptr) return "1970-01-01T00:00:00Z";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

std::string Sha1Hex(std::string_view bytes) {
  std::string hex;
  for (uint8_t byte : Sha1(bytes)) {
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 15];
  }
  return hex;
}

std::string NameUuidUrn(std::string_view name) {
  // The project's own name space: a fixed UUID that goes before every name.
  static constexpr uint8_t kNamespace[16] = {0x6b, 0x1f, 0x3c, 0x52, 0x9d, 0x0e, 0x4a, 0x77,
                                             0xb1, 0x38, 0x2c, 0x5e, 0x90, 0x4d, 0xa6, 0x13};
  std::string input(reinterpret_cast<const char*>(kNamespace), sizeof kNamespace);
  input.append(name);
  std::array<uint8_t, SHA1_DIGEST_SIZE> digest = Sha1(input);
  digest[6] = static_cast<uint8_t>((digest[6] & 0x0f) | 0x50);
  digest[8] = static_cast<uint8_t>((digest[8] & 0x3f) | 0x80);
  std::string urn = "urn:uuid:";
  for (int i = 0; i < 16; ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) urn += '-';
    urn += kHexDigits[digest[i] >> 4];
    urn += kHexDigits[digest[i] & 15];
  }
  return urn;
}

}  // namespace quilltag::admin
