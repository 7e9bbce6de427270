#include "platform/utf8_pieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quilltag {
namespace {

struct PieceCase {
  const char* label;
  std::string bytes;
  size_t limit;
  size_t piece;
};

TEST(Utf8Pieces, CutOnlyBetweenCharacters) {
  const std::vector<PieceCase> cases = {
      {"shorter than the limit: all", "ab\xc3\xa9", 8, 4},
      {"exactly the limit: all", "ab\xc3\xa9", 4, 4},
      {"ASCII cut at the limit", "abcdef", 4, 4},
      {"cut after a whole two-byte character", "ab\xc3\xa9z", 4, 4},
      {"two-byte character cut after its lead", "abc\xc3\xa9z", 4, 3},
      {"three-byte character cut after one byte", "abc\xe2\x94\x80z", 4, 3},
      {"three-byte character cut after two bytes", "ab\xe2\x94\x80z", 4, 2},
      {"three-byte character whole before the cut", "a\xe2\x94\x80z", 4, 4},
      {"four-byte character cut after three bytes", "a\xf0\x9f\x98\x80z", 4, 1},
      {"four-byte character cut after one byte", "abc\xf0\x9f\x98\x80z", 4, 3},
      {"a character longer than the piece is cut at the limit", "\xe2\x94\x80", 2, 2},
      {"continuation bytes only: cut at the limit", "\x80\x80\x80\x80\x80\x80", 5, 5},
      {"stray continuations after a whole character: cut at the limit", "\xc3\xa9\x80\x80z", 3, 3},
      {"limit 0", "abc", 0, 0},
  };
  for (const PieceCase& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Utf8PieceLength(c.bytes, c.limit), c.piece);
  }
}

TEST(Utf8Pieces, DefaultLimitIs4096) {
  std::string text(4095, 'a');
  text += "\xe2\x94\x80";
  EXPECT_EQ(Utf8PieceLength(text), 4095u);
  EXPECT_EQ(Utf8PieceLength(std::string(5000, 'a')), 4096u);
}

}  // namespace
}  // namespace quilltag
