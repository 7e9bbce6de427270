#include "store/caller_match.h"

#include <algorithm>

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
  std::string left = KeptCallerName(a);
  std::string right = KeptCallerName(b);
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return std::equal(left.begin(), left.end(), right.begin(), right.end(),
                    [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace quilltag
