#include "platform/ansi_interpreter.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <utility>

#include "platform/palette.h"

namespace quilltag {
namespace {

constexpr int kParamCap = 9999;  // larger numbers only ever mean "to the edge"
constexpr char kEscape = 27;

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Bytes the interpreter only ever writes as they are while outside a sequence.
bool IsPrintable(unsigned char c) {
  return c >= 32;
}

// Where the printable bytes that start at `from` end, at `limit` at the latest.
size_t PrintableEnd(std::string_view bytes, size_t from, size_t limit) {
  size_t end = from + 1;
  // Eight bytes at a time while none of them is below 32 (bytes of 128 and up never count).
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHighs = 0x8080808080808080ULL;
  while (end + 8 <= limit) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + end, sizeof word);
    if (((word - kOnes * 32) & ~word & kHighs) != 0) break;
    end += 8;
  }
  while (end < limit && IsPrintable(static_cast<unsigned char>(bytes[end]))) ++end;
  return end;
}

// The length of ESC [ i ; 3 f ; 4 b m, with i 0 or 1 and f and b 0-7: the form the door's own
// colour codes become, and that of nearly every colour sequence in a backdrop.
constexpr size_t kPenSequenceBytes = 10;

bool IsPenSequence(const char* p) {
  // The first eight bytes at once, the bits that may vary (i's last, f's last three) masked off.
  constexpr uint64_t kMask = 0xFFFFF8FFFFFEFFFFULL;
  constexpr uint64_t kForm = 0x343B30333B305B1BULL;  // ESC [ 0 ; 3 0 ; 4, first byte lowest
  uint64_t head;
  std::memcpy(&head, p, sizeof head);
  if constexpr (std::endian::native == std::endian::big) head = __builtin_bswap64(head);
  return (head & kMask) == kForm && (static_cast<unsigned char>(p[8]) & 0xF8) == '0' && p[9] == 'm';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// ESC [ r ; c H with r and c of one or two digits, the form the door and the backdrops place the
// cursor with: its length, or 0 when the `left` bytes from p do not start with one.
size_t CursorPositionLength(const char* p, size_t left, int& row, int& col) {
  size_t k = 2;
  auto number = [&](int& value) {
    if (k >= left || !IsDigit(p[k])) return false;
    value = p[k++] - '0';
    if (k < left && IsDigit(p[k])) value = value * 10 + (p[k++] - '0');
    return true;
  };
  if (left < 6 || p[1] != '[' || !number(row) || k >= left || p[k++] != ';' || !number(col) ||
      k >= left || p[k] != 'H') {
    return 0;
  }
  return k + 1;
}

bool IsParamByte(unsigned char c) {
  return (c >= '0' && c <= '9') || c == ';';
}

// Foreground and background parameters: the eight colours, and the same eight bright.
bool IsForeParam(int param) {
  return (param >= 30 && param <= 37) || (param >= 90 && param <= 97);
}

bool IsBackParam(int param) {
  return (param >= 40 && param <= 47) || (param >= 100 && param <= 107);
}

void MoveCursorClamped(ScreenModel& screen, int row, int col) {
  screen.MoveTo(std::clamp(row, 1, ScreenModel::kRows), std::clamp(col, 1, ScreenModel::kCols));
}

}  // namespace

void AnsiInterpreter::Feed(ScreenModel& screen, std::string_view bytes, Hooks& hooks,
                           bool keepStatusRow) {
  size_t i = 0;
  while (i < bytes.size()) {
    size_t runEnd = std::min(bytes.size(), i + kRunBytes);
    size_t allowed = hooks.BeforeRun(runEnd - i);
    runEnd = i + std::clamp<size_t>(allowed, 1, runEnd - i);
    size_t placed = 0;
    int row = 0;
    int col = 0;
    while (i < runEnd) {
      auto c = static_cast<unsigned char>(bytes[i]);
      if (state_ == State::kText && IsPrintable(c)) {
        size_t end = PrintableEnd(bytes, i, runEnd);
        screen.WriteGlyphs(bytes.substr(i, end - i));
        i = end;
      } else if (state_ == State::kParams && IsParamByte(c)) {
        TakeParamBytes(bytes, i, runEnd);
      } else if (c == kEscape && state_ == State::kText && runEnd - i >= kPenSequenceBytes &&
                 IsPenSequence(bytes.data() + i)) {
        // The same as its parameters taken one by one: each of the three sets its part of the
        // pen (0 first resets it, reverse video included, which 3f and 4b then cover).
        const char* p = bytes.data() + i;
        SetPen(screen, hooks, p[2] - '0', 30 + (p[5] - '0'), 40 + (p[8] - '0'),
               p[2] == '1' && reverse_);
        i += kPenSequenceBytes;
      } else if (c == kEscape && state_ == State::kText &&
                 (placed = CursorPositionLength(bytes.data() + i, runEnd - i, row, col)) != 0) {
        // A parameter of 0 counts as 1, as in any cursor position.
        MoveCursorClamped(screen, row > 0 ? row : 1, col > 0 ? col : 1);
        i += placed;
      } else if (c == kEscape && state_ == State::kText && i + 1 < runEnd && bytes[i + 1] == '[') {
        // A control sequence read straight through while it lies in this run: the same steps as
        // byte by byte, without a round of the loop for each.
        StartSequence();
        state_ = State::kParams;
        i += 2;
        TakeParamBytes(bytes, i, runEnd);
        if (i < runEnd && IsLetter(static_cast<unsigned char>(bytes[i]))) {
          EndSequence(screen, bytes[i], hooks, keepStatusRow);
          ++i;
        }
      } else {
        TakeByte(screen, c, hooks, keepStatusRow);
        ++i;
      }
    }
  }
}

void AnsiInterpreter::TakeParamBytes(std::string_view bytes, size_t& i, size_t end) {
  // The parameter being read is kept in a local until a separator or the end of these bytes.
  int current = current_;
  for (; i < end; ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c >= '0' && c <= '9') {
      current = std::min(kParamCap, (current == kNone ? 0 : current) * 10 + (c - '0'));
    } else if (c == ';') {
      current_ = current;
      EndParam();
      current = current_;
    } else {
      break;
    }
  }
  current_ = current;
}

void AnsiInterpreter::TakeByte(ScreenModel& screen, unsigned char c, Hooks& hooks,
                               bool keepStatusRow) {
  if (c == 10) return;
  if (c == 8) {
    screen.MoveTo(screen.Row(), std::max(1, screen.Col() - 1));
  } else if (c == kEscape) {
    StartSequence();
  } else if (state_ == State::kText) {
    screen.WriteChar(c);
  } else if (IsLetter(c)) {
    EndSequence(screen, static_cast<char>(c), hooks, keepStatusRow);
  } else if (state_ == State::kEscape) {
    state_ = c == '[' ? State::kParams : State::kUnfollowed;
  } else if (state_ == State::kParams) {
    if (c >= '0' && c <= '9') {
      current_ = std::min(kParamCap, (current_ == kNone ? 0 : current_) * 10 + (c - '0'));
    } else if (c == ';') {
      EndParam();
    } else {
      state_ = State::kUnfollowed;
    }
  }
}

void AnsiInterpreter::EndSequence(ScreenModel& screen, char letter, Hooks& hooks,
                                  bool keepStatusRow) {
  State ended = state_;
  state_ = State::kText;
  if (ended == State::kParams) FinalLetter(screen, letter, hooks, keepStatusRow);
}

void AnsiInterpreter::StartSequence() {
  state_ = State::kEscape;
  firstParams_[0] = firstParams_[1] = kNone;
  paramCount_ = 0;
  current_ = kNone;
  colorReset_ = false;
  colorIntensity_ = colorFore_ = colorBack_ = colorReverse_ = kNone;
}

void AnsiInterpreter::EndParam() {
  if (paramCount_ < 2) {
    firstParams_[paramCount_] = current_;
    ++paramCount_;
  }
  TakeColorParam(current_);
  current_ = kNone;
}

// Colour parameters act in order; only their sum is kept: a reset and what follows it.
void AnsiInterpreter::TakeColorParam(int param) {
  if (param == 0 || param == kNone) {
    colorReset_ = true;
    colorIntensity_ = colorFore_ = colorBack_ = colorReverse_ = kNone;
  } else if (param == 1) {
    colorIntensity_ = 1;
  } else if (param == 7 || param == 27) {
    colorReverse_ = param == 7 ? 1 : 0;
  } else if (IsForeParam(param)) {
    colorFore_ = param;
  } else if (IsBackParam(param)) {
    colorBack_ = param;
  } else if (param == 39) {
    colorFore_ = 37;
  } else if (param == 49) {
    colorBack_ = 40;
  }
}

int AnsiInterpreter::CountParam(int index, int fallback) const {
  int param = firstParams_[index];
  return param > 0 ? param : fallback;
}

void AnsiInterpreter::FinalLetter(ScreenModel& screen, char letter, Hooks& hooks,
                                  bool keepStatusRow) {
  EndParam();
  switch (letter) {
    case 'J':
      // Backdrops often start by clearing the screen: while the status line is on it stays.
      if (keepStatusRow) {
        screen.ClearScrollRows();
      } else {
        screen.Clear();
      }
      break;
    case 'm':
      ApplyColor(screen, hooks);
      break;
    case 'H':
    case 'f':
    case 'F':
      MoveCursorClamped(screen, CountParam(0, 1), CountParam(1, 1));
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      int count = CountParam(0, 1);
      int row = screen.Row();
      int col = screen.Col();
      if (letter == 'A') row -= count;
      if (letter == 'B') row += count;
      if (letter == 'C') col += count;
      if (letter == 'D') col -= count;
      MoveCursorClamped(screen, row, col);
      break;
    }
    case 's':
      savedRow_ = screen.Row();
      savedCol_ = screen.Col();
      break;
    case 'u':
      MoveCursorClamped(screen, savedRow_, savedCol_);
      break;
    case 'K': {
      int mode = CountParam(0, 0);
      if (mode == 0) screen.ClearColumns(screen.Col(), ScreenModel::kCols);
      if (mode == 1) screen.ClearColumns(1, screen.Col());
      if (mode == 2) screen.ClearColumns(1, ScreenModel::kCols);
      break;
    }
    default:
      break;  // every other sequence is dropped
  }
}

// The pen starts from light gray on black at intensity 0.
void AnsiInterpreter::ApplyColor(ScreenModel& screen, Hooks& hooks) {
  int intensity = intensity_ < 0 || colorReset_ ? 0 : intensity_;
  int fore = !IsForeParam(fore_) || colorReset_ ? 37 : fore_;
  int back = !IsBackParam(back_) || colorReset_ ? 40 : back_;
  bool reverse = reverse_ && !colorReset_;
  if (colorIntensity_ != kNone) intensity = colorIntensity_;
  if (colorFore_ != kNone) fore = colorFore_;
  if (colorBack_ != kNone) back = colorBack_;
  if (colorReverse_ != kNone) reverse = colorReverse_ == 1;
  SetPen(screen, hooks, intensity, fore, back, reverse);
}

// Reverse video swaps the two colours, and the intensity then brightens the foreground shown, as
// the terminals BBS callers use do: bold brown on blue reversed is light blue on brown. A colour
// given bright (90-97, 100-107) stays bright wherever the swap puts it.
void AnsiInterpreter::SetPen(ScreenModel& screen, Hooks& hooks, int intensity, int fore, int back,
                             bool reverse) {
  intensity_ = intensity;
  fore_ = fore;
  back_ = back;
  reverse_ = reverse;
  int screenFore = PcColorOf(fore % 10) + (fore >= 90 ? 8 : 0);
  int screenBack = PcColorOf(back % 10) + (back >= 100 ? 8 : 0);
  if (reverse) std::swap(screenFore, screenBack);
  if (intensity == 1) screenFore |= 8;
  screen.SetColors(screenFore, screenBack);
  hooks.ColorsSet(screenFore, screenBack);
}

}  // namespace quilltag
