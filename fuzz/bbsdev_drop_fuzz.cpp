// BBSDEV.DRP's reader on arbitrary bytes: it refuses them with DoorFailure or gives values the
// door can use as they are.
#include <cstdint>
#include <string_view>

#include "doorinfo/bbsdev_drop.h"
#include "fuzz/fuzz_support.h"
#include "platform/failure.h"

using namespace quilltag;

namespace {

bool Clean(std::string_view text, size_t most) {
  if (text.size() > most) return false;
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ')) return false;
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  BbsDevDrop drop;
  try {
    drop = ParseBbsDevDrop(bytes, 851421600.0);
  } catch (const DoorFailure& failure) {
    for (char c : std::string_view(failure.what())) {
      fuzz::Expect(static_cast<unsigned char>(c) >= 32 && c != 127,
                   "no control byte in a failure's text");
    }
    return 0;
  }
  fuzz::Expect(!drop.alias.empty() && Clean(drop.alias, kBbsDevAliasLength),
               "the alias is cleaned, trimmed and cut");
  fuzz::Expect(drop.link != BbsDevDrop::Link::kSocket || drop.socket >= 1,
               "a socket is a descriptor above 0");
  fuzz::Expect(!drop.secondsLeft || *drop.secondsLeft >= 0, "no negative time");
  fuzz::Expect(drop.width >= 0 && drop.width <= 65535 && drop.height >= 0 && drop.height <= 65535,
               "screen sizes in range");
  fuzz::Expect(Clean(drop.charset, 40) && Clean(drop.language, 40) && Clean(drop.node, 40),
               "shown values are cleaned");
  return 0;
}
