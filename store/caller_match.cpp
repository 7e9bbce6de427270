#include "store/caller_match.h"

#include <array>

#include "platform/numeric.h"

namespace quilltag {
namespace {

// Code page 437's letters in one case: capitals to their small letters.
constexpr std::array<unsigned char, 256> kFolded = [] {
  std::array<unsigned char, 256> folded{};
  for (int byte = 0; byte < 256; ++byte) folded[byte] = static_cast<unsigned char>(byte);
  for (int byte = 'A'; byte <= 'Z'; ++byte) folded[byte] = static_cast<unsigned char>(byte + 32);
  // Ç ç, Ü ü, É é, Ä ä, Å å, Æ æ, Ö ö, Ñ ñ, Σ σ, Φ φ.
  constexpr std::array<std::array<unsigned char, 2>, 10> kPairs = {{{0x80, 0x87},
                                                                    {0x9A, 0x81},
                                                                    {0x90, 0x82},
                                                                    {0x8E, 0x84},
                                                                    {0x8F, 0x86},
                                                                    {0x92, 0x91},
                                                                    {0x99, 0x94},
                                                                    {0xA5, 0xA4},
                                                                    {0xE4, 0xE5},
                                                                    {0xE8, 0xED}}};
  for (const auto& pair : kPairs) folded[pair[0]] = pair[1];
  return folded;
}();

}  // namespace

std::string KeptCallerName(std::string_view name) {
  std::string cleaned(name.substr(0, kCallerNameCap));
  for (char& c : cleaned) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte < 32 || byte == 127) c = ' ';
  }
  return TrimBlanks(cleaned);
}

std::string NameAsDropFileGives(std::string_view name, const CallerNameCut& cut) {
  std::string kept = KeptCallerName(name);
  if (!cut.firstAndLastName) return KeptCallerName(kept.substr(0, cut.width));
  // A DORINFO drop file: the first name on the name line, cut to the field, then the rest.
  size_t blank = kept.find(' ');
  std::string first = kept.substr(0, blank);
  std::string rest = blank == std::string::npos ? std::string() : kept.substr(blank + 1);
  return KeptCallerName(first.substr(0, cut.width) + " " + rest);
}

std::string FoldedCallerName(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(kFolded[static_cast<unsigned char>(c)]);
  return folded;
}

bool SameCallerName(std::string_view a, std::string_view b) {
  return FoldedCallerName(KeptCallerName(a)) == FoldedCallerName(KeptCallerName(b));
}

bool BlockedCallerMatches(std::string_view blocked, std::string_view caller,
                          const CallerNameCut& cut) {
  return SameCallerName(NameAsDropFileGives(blocked, cut), caller);
}

}  // namespace quilltag
