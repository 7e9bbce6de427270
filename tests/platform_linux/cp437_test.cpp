#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace quilltag {
namespace {

TEST(Cp437, GlyphsOfTheLocalScreen) {
  struct Case {
    int byte;
    char32_t glyph;
  };
  for (Case c :
       {Case{0x00, U' '}, {0x01, U'☺'}, {0x02, U'☻'}, {0x03, U'♥'},     {0x0D, U'♪'}, {0x1A, U'→'},
        {0x1F, U'▼'},     {'A', U'A'},  {0x7F, U'⌂'}, {0x80, U'Ç'},     {0x9E, U'₧'}, {0xB0, U'░'},
        {0xB3, U'│'},     {0xC4, U'─'}, {0xC9, U'╔'}, {0xDB, U'█'},     {0xE1, U'ß'}, {0xE6, U'µ'},
        {0xF9, U'∙'},     {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'}}) {
    EXPECT_EQ(Cp437ToUnicode(static_cast<uint8_t>(c.byte)), c.glyph) << "byte " << c.byte;
  }
}

TEST(Cp437, EveryByteComesBackFromItsGlyph) {
  for (int b = 1; b < 256; ++b) {
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(static_cast<uint8_t>(b))), b) << "byte " << b;
  }
  EXPECT_EQ(UnicodeToCp437(U'\0'), 0);
  EXPECT_EQ(UnicodeToCp437(U'\x1b'), 27);  // controls stay controls
  EXPECT_EQ(UnicodeToCp437(U'β'), 0xE1);   // a common stand-in
  EXPECT_EQ(UnicodeToCp437(U'€'), -1);
  EXPECT_EQ(UnicodeToCp437(0x110000), -1);
}

TEST(Cp437, Utf8RoundTrip) {
  std::string all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = Cp437ToUtf8(all);
  EXPECT_EQ(Cp437ToUtf8("\x01\xB0"
                        "A"),
            "\xE2\x98\xBA\xE2\x96\x91"
            "A");
  EXPECT_EQ(Utf8ToCp437(utf8), all);
  EXPECT_EQ(Utf8ToCp437("a\xE2\x82\xAC"
                        "b"),
            "a?b");  // the euro sign has no byte
}

TEST(Cp437, Utf8DecoderKeepsStateAndRejectsMalformedInput) {
  struct Case {
    std::string bytes;
    std::u32string points;
  };
  for (const Case& c : {
           Case{"\xF0\x9F\x98\x80", U"\U0001F600"},
           Case{"\xC0\x80", U"\uFFFD"},      // overlong NUL
           Case{"\xED\xA0\x80", U"\uFFFD"},  // a surrogate
           Case{"\xE2\x98"
                "A",
                U"\uFFFD"
                "A"},  // broken off; the A survives
           Case{"\xFF"
                "b",
                U"\uFFFD"
                "b"},
       }) {
    // Fed one byte at a time, as if every byte came in its own read.
    Utf8Decoder decoder;
    std::u32string out;
    for (char ch : c.bytes) decoder.Feed(static_cast<uint8_t>(ch), out);
    EXPECT_EQ(out, c.points);
  }
  std::string encoded;
  for (char32_t cp : {U'\x7F', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000'}) {
    AppendUtf8(encoded, cp);
  }
  EXPECT_EQ(encoded, "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80");
}

}  // namespace
}  // namespace quilltag
