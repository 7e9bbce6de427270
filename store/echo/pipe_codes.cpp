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

bool IsCapital(char c) {
  return c >= 'A' && c <= 'Z';
}

// The number of a pipe code of two digits at text[i], or -1.
int NumberAt(std::string_view text, size_t i) {
  if (PipeCodeLength(text, i) == 0 || !IsDigit(text[i + 1])) return -1;
  return (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
}

// What a pipe code of that number stands as on this wall: a foreground its colour code, anything
// else nothing.
void AppendColorCodeOfPipe(int number, std::string& out) {
  if (number < 0 || number > 15) return;
  out += '`';
  out += kCodeOfColor[static_cast<size_t>(number)];
}

}  // namespace

size_t PipeCodeLength(std::string_view text, size_t i) {
  if (i + 2 >= text.size() || text[i] != '|') return 0;
  char a = text[i + 1];
  char b = text[i + 2];
  if (IsDigit(a) && IsDigit(b)) return (a - '0') * 10 + (b - '0') <= 31 ? 3 : 0;
  if (a == '#' && IsDigit(b)) return 3;
  if (IsCapital(a) && IsCapital(b)) return 3;
  return 0;
}

std::string EscapeTypedPipeCodes(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < text.size(); ++i) {
    if (PipeCodeLength(text, i) > 0) out[i] = kEscapedBar;
  }
  return out;
}

std::string ColorCodesToPipeCodes(std::string_view typed) {
  const std::string text = EscapeTypedPipeCodes(typed);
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
    if (size_t length = PipeCodeLength(text, i); length > 0) {
      AppendColorCodeOfPipe(NumberAt(text, i), out);
      i += length - 1;
      continue;
    }
    out += c;
  }
  return out;
}

size_t TypedPipeCodeLength(std::string_view text, size_t i) {
  int number = NumberAt(text, i);
  return number >= 0 && number <= kLastTypedPipeCode ? 3 : 0;
}

std::string TypedPipeCodesToColorCodes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (TypedPipeCodeLength(text, i) > 0) {
      AppendColorCodeOfPipe(NumberAt(text, i), out);
      i += 2;
      continue;
    }
    out += text[i];
  }
  return out;
}

int ColorOfTypedPipeCode(std::string_view text, size_t i) {
  if (TypedPipeCodeLength(text, i) == 0) return -1;
  std::string code;
  AppendColorCodeOfPipe(NumberAt(text, i), code);
  return code.empty() ? -1 : ColorOfCode(code[1]);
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
