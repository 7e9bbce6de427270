#include "platform/log_text.h"

namespace quilltag {
namespace {

// The plain letters of code page 437's bytes 0x80-0x9F.
constexpr std::string_view kPlainLetters = "CueaaaaceeeiiiAAEaAooouuyOUcLYPf";

}  // namespace

std::string CleanLogText(std::string_view text, size_t maxBytes) {
  std::string cleaned(text.substr(0, maxBytes));
  for (char& c : cleaned) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) {
      c = ' ';
    } else if (byte >= 0x80 && byte <= 0x9F) {
      c = kPlainLetters[byte - 0x80];
    }
  }
  return cleaned;
}

}  // namespace quilltag
