#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace quilltag {

// The wall file: ten 80-byte records, each a 13-byte signature, a 55-byte text and 12 unused zero
// bytes; no header, no separators.
inline constexpr size_t kWallEntries = 10;
inline constexpr size_t kRecordBytes = 80;
inline constexpr size_t kSignatureBytes = 13;
inline constexpr size_t kTextBytes = 55;
inline constexpr size_t kWallBytes = kWallEntries * kRecordBytes;

struct WallEntries {
  std::array<std::string, kWallEntries> sig;
  std::array<std::string, kWallEntries> text;
};

// The entries held by a wall file's bytes; bytes the file lacks read as zero bytes.
WallEntries DecodeWall(std::string_view bytes);

// The file's bytes with the entries written over its first ten records; bytes past the tenth
// record are kept.
std::string EncodeWall(const WallEntries& entries, std::string_view oldBytes);

}  // namespace quilltag
