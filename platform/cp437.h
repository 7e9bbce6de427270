#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quilltag {

// Unicode code point of a code page 437 byte as the PC screen shows it: 1-31 and 127 are the
// PC glyphs (☺ ☻ ♥ ... ⌂), 0 is a blank cell.
char32_t Cp437ToUnicode(uint8_t byte);

// The code page 437 byte for a code point, or -1 when the code page has no such character.
// Controls U+0000-U+001F and U+007F map to the same bytes; so do the glyphs shown for them.
int UnicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point (invalid code points become U+FFFD).
void AppendUtf8(std::string& out, char32_t codePoint);

// Every byte as its screen glyph, encoded as UTF-8.
std::string Cp437ToUtf8(std::string_view text);

// Decodes UTF-8 one byte at a time, keeping its state between calls, so a character split across
// two reads still arrives whole. Malformed input gives U+FFFD.
class Utf8Decoder {
 public:
  // Takes one byte and appends every code point it completes (a broken sequence gives U+FFFD
  // before the byte that broke it).
  void Feed(uint8_t byte, std::u32string& out);
  // A character left unfinished.
  bool Pending() const { return needed_ > 0; }

 private:
  char32_t partial_ = 0;
  char32_t min_ = 0;
  int needed_ = 0;
};

// UTF-8 text as code page 437 bytes; characters the code page lacks become `unknown`.
std::string Utf8ToCp437(std::string_view utf8, char unknown = '?');

}  // namespace quilltag
