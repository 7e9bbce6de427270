#include "store/caller_match.h"

#include "platform/numeric.h"

namespace quilltag {

std::string KeptCallerName(std::string_view name) {
  std::string cleaned(name.substr(0, kCallerNameCap));
  for (char& c : cleaned) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return TrimBlanks(cleaned);
}

bool SameCallerName(std::string_view a, std::string_view b) {
  return EqualIgnoringCase(KeptCallerName(a), KeptCallerName(b));
}

}  // namespace quilltag
