#include "store/wall_record.h"

#include <algorithm>

#include "platform/color_code.h"
#include "platform/numeric.h"

namespace quilltag {

WallEntries DecodeWall(std::string_view bytes) {
  std::string whole(bytes.substr(0, kWallBytes));
  whole.resize(kWallBytes, '\0');
  WallEntries entries;
  for (size_t k = 0; k < kWallEntries; ++k) {
    std::string_view record = std::string_view(whole).substr(k * kRecordBytes, kRecordBytes);
    entries.sig[k] = TrimTrailingBlanks(record.substr(0, kSignatureBytes));
    entries.text[k] = TrimTrailingBlanks(record.substr(kSignatureBytes, kTextBytes));
  }
  return entries;
}

std::string EncodeWall(const WallEntries& entries, std::string_view oldBytes) {
  std::string bytes;
  bytes.reserve(std::max(kWallBytes, oldBytes.size()));
  for (size_t k = 0; k < kWallEntries; ++k) {
    bytes += PadRight(entries.sig[k], static_cast<int>(kSignatureBytes));
    bytes += PadRight(entries.text[k], static_cast<int>(kTextBytes));
    bytes.append(kRecordBytes - kSignatureBytes - kTextBytes, '\0');
  }
  if (oldBytes.size() > kWallBytes) bytes += oldBytes.substr(kWallBytes);
  return bytes;
}

}  // namespace quilltag
