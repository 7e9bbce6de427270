#include "platform/utf8_pieces.h"

#include <cstdint>

namespace quilltag {
namespace {

bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the sequence a lead byte starts (1 for ASCII and for stray bytes).
size_t SequenceLength(uint8_t lead) {
  if (lead >= 0xF0 && lead <= 0xF7) return 4;
  if (lead >= 0xE0) return lead <= 0xEF ? 3 : 1;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

size_t Utf8PieceLength(std::string_view bytes, size_t limit) {
  if (bytes.size() <= limit) return bytes.size();
  if (limit == 0) return 0;
  // Back from the cut to the lead byte of the character the cut falls in (at most three steps).
  size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && IsContinuation(static_cast<uint8_t>(bytes[lead]))) {
    --lead;
  }
  if (IsContinuation(static_cast<uint8_t>(bytes[lead]))) return limit;  // no UTF-8 here
  if (lead == limit) return limit;  // the cut is at a character's start
  size_t end = lead + SequenceLength(static_cast<uint8_t>(bytes[lead]));
  if (end <= limit) return limit;  // the character before the cut is whole
  return lead > 0 ? lead : limit;
}

}  // namespace quilltag
