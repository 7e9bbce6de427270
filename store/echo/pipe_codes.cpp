#include "store/echo/pipe_codes.h"

#include <array>

#include "platform/color_code.h"

namespace quilltag {
namespace {

// The colour code for each PC colour; black has none and shows as dark grey.
constexpr std::array<char, 16> kCodeOfColor = {'8', '1', '2', '3', '4', '5', '6', '7',
                                               '8', '9', '0', '!', '@', '#', '$', '%'};

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

std::string ColorCodesToPipeCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '`' || text.size() == 1) {
      out += text[i];
      continue;
    }
    if (i + 1 == text.size()) break;  // a closing lone backquote is not drawn
    int color = ColorOfCode(text[++i]);
    out += '|';
    out += static_cast<char>('0' + color / 10);
    out += static_cast<char>('0' + color % 10);
  }
  return out;
}

std::string PipeCodesToColorCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '`') {
      out += '\'';
      continue;
    }
    if (c == '|' && i + 2 < text.size() && IsDigit(text[i + 1]) && IsDigit(text[i + 2])) {
      int code = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
      if (code <= 23) {
        if (code <= 15) {
          out += '`';
          out += kCodeOfColor[static_cast<size_t>(code)];
        }
        i += 2;
        continue;
      }
    }
    out += c;
  }
  return out;
}

std::string WithoutColorCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '`' && text.size() != 1) {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace quilltag
