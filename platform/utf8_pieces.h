#pragma once

#include <cstddef>
#include <string_view>

namespace quilltag {

// The most a write to a UTF-8 caller holds. Some BBS packages decode every read from a door on
// its own, so a character split between two reads reaches the caller as replacement characters;
// a write of at most this size that ends at a character boundary reaches such a reader whole (a
// pipe takes it in one piece).
inline constexpr size_t kUtf8PieceLimit = 4096;

// How many bytes from the start of `bytes` make up the next piece: at most `limit`, and short of
// a UTF-8 sequence that the limit would cut. Bytes that are no UTF-8 at all (more than three
// continuation bytes in a row at the cut) are cut at the limit.
size_t Utf8PieceLength(std::string_view bytes, size_t limit = kUtf8PieceLimit);

}  // namespace quilltag
