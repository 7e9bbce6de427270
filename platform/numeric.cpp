#include "platform/numeric.h"

#include <cfenv>
#include <cmath>

#include "platform/failure.h"

namespace quilltag {
namespace {

bool IsSkipped(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}

int DigitValue(char c, int base) {
  int value = -1;
  if (c >= '0' && c <= '9') {
    value = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    value = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    value = c - 'A' + 10;
  }
  return value < base ? value : -1;
}

// Reads whole digits of the given base from the significant characters.
double ReadRadix(std::string_view text, size_t pos, int base) {
  double value = 0;
  for (; pos < text.size(); ++pos) {
    if (IsSkipped(text[pos])) continue;
    int digit = DigitValue(text[pos], base);
    if (digit < 0) break;
    value = value * base + digit;
  }
  return value;
}

}  // namespace

double NumericValue(std::string_view text) {
  size_t pos = 0;
  auto skip = [&] {
    while (pos < text.size() && IsSkipped(text[pos])) ++pos;
  };
  skip();
  if (pos + 1 < text.size() && text[pos] == '&') {
    size_t next = pos + 1;
    while (next < text.size() && IsSkipped(text[next])) ++next;
    if (next < text.size()) {
      char radix = text[next];
      if (radix == 'H' || radix == 'h') return ReadRadix(text, next + 1, 16);
      if (radix == 'O' || radix == 'o') return ReadRadix(text, next + 1, 8);
    }
    return 0;
  }
  double sign = 1;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
    if (text[pos] == '-') sign = -1;
    ++pos;
  }
  double value = 0;
  bool fraction = false;
  double scale = 1;
  for (; pos < text.size(); ++pos) {
    char c = text[pos];
    if (IsSkipped(c)) continue;
    if (c >= '0' && c <= '9') {
      if (fraction) {
        scale /= 10;
        value += (c - '0') * scale;
      } else {
        value = value * 10 + (c - '0');
      }
    } else if (c == '.' && !fraction) {
      fraction = true;
    } else {
      break;
    }
  }
  return sign * value;
}

double RoundHalfEven(double value) {
  // nearbyint rounds in the current mode; the default mode sends halves to the even neighbour.
  int saved = std::fegetround();
  std::fesetround(FE_TONEAREST);
  double rounded = std::nearbyint(value);
  std::fesetround(saved);
  return rounded;
}

int16_t ToInt16(double value) {
  double rounded = RoundHalfEven(value);
  if (!(rounded >= -32768.0 && rounded <= 32767.0)) throw DoorFailure("Overflow");
  return static_cast<int16_t>(rounded);
}

int32_t ToInt32(double value) {
  double rounded = RoundHalfEven(value);
  if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) throw DoorFailure("Overflow");
  return static_cast<int32_t>(rounded);
}

std::string NumberText(long long value) {
  std::string text = value < 0 ? std::string() : std::string(1, ' ');
  text += std::to_string(value);
  return text;
}

std::string TrimmedNumberText(long long value) {
  return std::to_string(value);
}

std::string TrimBlanks(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string TrimTrailingBlanks(std::string_view text) {
  size_t last = text.find_last_not_of(' ');
  if (last == std::string_view::npos) return {};
  return std::string(text.substr(0, last + 1));
}

std::string UpperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return result;
}

std::string PadRight(std::string_view text, int width) {
  size_t w = static_cast<size_t>(width > 0 ? width : 0);
  std::string result(text.substr(0, w));
  result.resize(w, ' ');
  return result;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace quilltag
