#include "doorinfo/control_bytes.h"

namespace quilltag {

std::string BlankControlBytes(std::string_view text) {
  std::string clean(text);
  for (char& c : clean) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return clean;
}

}  // namespace quilltag
