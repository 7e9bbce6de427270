#include "store/echo/entry_wrap.h"

namespace quilltag {
namespace {

// The bytes of the unit starting at i: a colour code and its character, or one byte.
size_t UnitBytes(std::string_view text, size_t i) {
  return text[i] == '`' && i + 1 < text.size() ? 2 : 1;
}

// Whether the text shows anything: a character that is neither a blank nor part of a code.
bool ShowsSomething(std::string_view text) {
  for (size_t i = 0; i < text.size(); i += UnitBytes(text, i)) {
    if (UnitBytes(text, i) == 1 && text[i] != ' ') return true;
  }
  return false;
}

// The last colour code in the text, or the one given when it holds none.
std::string LastCode(std::string_view text, std::string code) {
  for (size_t i = 0; i < text.size(); i += UnitBytes(text, i)) {
    if (UnitBytes(text, i) == 2) code = std::string(text.substr(i, 2));
  }
  return code;
}

std::string WithoutTrailingBlanks(std::string text) {
  size_t last = text.find_last_not_of(' ');
  text.resize(last == std::string::npos ? 0 : last + 1);
  return text;
}

}  // namespace

std::vector<std::string> WrapIntoEntries(std::string_view text, size_t width, size_t maxParts) {
  std::vector<std::string> parts;
  std::string color;
  std::string_view rest = text;
  while (parts.size() < maxParts) {
    if (!parts.empty()) {
      size_t first = rest.find_first_not_of(' ');
      rest.remove_prefix(first == std::string_view::npos ? rest.size() : first);
    }
    if (!ShowsSomething(rest)) break;
    // The colour carried over, unless the part sets its own at once.
    std::string prefix = parts.empty() || rest.front() == '`' ? "" : color;
    if (prefix.size() >= width) prefix.clear();
    const size_t room = width - prefix.size();
    size_t cut = rest.size();
    if (rest.size() > room) {
      size_t lastFit = 0;    // the longest run of whole units that fits
      size_t lastBlank = 0;  // a blank where a break leaves the part within room
      for (size_t i = 0; i < rest.size();) {
        size_t next = i + UnitBytes(rest, i);
        if (rest[i] == ' ' && i > 0 && i <= room) lastBlank = i;
        if (next > room) break;
        lastFit = next;
        i = next;
      }
      cut = lastBlank > 0 ? lastBlank : lastFit;
    }
    if (cut == 0) break;
    std::string_view piece = rest.substr(0, cut);
    rest.remove_prefix(cut);
    std::string part = WithoutTrailingBlanks(prefix + std::string(piece));
    color = LastCode(piece, color);
    if (ShowsSomething(part)) parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace quilltag
