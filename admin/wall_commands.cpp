#include "admin/wall_commands.h"

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/numeric.h"
#include "term/output.h"

namespace quilltag::admin {
namespace {

std::string WithoutEndBlanks(std::string_view field) {
  size_t end = field.find_last_not_of(std::string_view(" \0", 2));
  return std::string(field.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

// A field in colour as the door draws it: starting colour, then each colour code applied.
std::string ColoredField(std::string_view field, int startColor) {
  std::string out = ColorSequence(startColor, 0);
  for (size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '`') {
      // A backquote ending a text of more than one character is dropped, as the door does.
      if (i + 1 < field.size()) {
        out += ColorSequence(ColorOfCode(field[i + 1]), 0);
        ++i;
        continue;
      }
      if (field.size() != 1) continue;
    }
    out += Cp437ToUtf8(field.substr(i, 1));
  }
  return out;
}

}  // namespace

std::string ListEntries(const WallEntries& entries, bool ansi,
                        const std::array<std::string, kWallEntries>& sources) {
  const ThemeLayout colors;
  std::string out;
  for (size_t k = 0; k < kWallEntries; ++k) {
    std::string number = std::to_string(k + 1);
    std::string line = std::string(2 - std::min<size_t>(2, number.size()), ' ') + number + "  ";
    std::string sig = WithoutEndBlanks(entries.sig[k]);
    std::string text = WithoutEndBlanks(entries.text[k]);
    if (ansi) {
      line += ColoredField(sig, colors.SigColor);
      line += "\x1b[0m" + std::string(kSignatureBytes - std::min(sig.size(), kSignatureBytes), ' ');
      line += "  " + ColoredField(text, colors.TextColor) + "\x1b[0m";
    } else {
      line += Cp437ToUtf8(PadRight(sig, static_cast<int>(kSignatureBytes))) + "  ";
      line += Cp437ToUtf8(text);
      line = TrimTrailingBlanks(line);
    }
    if (!sources[k].empty()) line += "  [" + Cp437ToUtf8(sources[k]) + "]";
    out += line + "\n";
  }
  return out;
}

std::string QuotedEntry(std::string_view sig, std::string_view text) {
  return "\"" + Cp437ToUtf8(WithoutEndBlanks(sig)) + "\" \"" + Cp437ToUtf8(WithoutEndBlanks(text)) +
         "\"";
}

}  // namespace quilltag::admin
