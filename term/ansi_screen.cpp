#include "term/ansi_screen.h"

#include <algorithm>
#include <array>
#include <string>

#include "session/exit.h"
#include "session/timer.h"
#include "term/output.h"

namespace quilltag {
namespace {

constexpr int kMissing = -1;
constexpr int kParamCap = 9999;  // larger numbers only ever mean "to the edge"

// The parameters of a sequence this screen follows: "ESC [" then whole numbers separated by ";",
// any of them missing. False for anything else (a private marker such as "?", blanks, ...).
bool ParamText(std::string_view buffer, std::string_view& params) {
  if (buffer.size() < 2 || buffer[1] != '[') return false;
  params = buffer.substr(2);
  return std::all_of(params.begin(), params.end(),
                     [](char c) { return (c >= '0' && c <= '9') || c == ';'; });
}

// Calls fn with every parameter in order, kMissing for a missing one; there is always one.
template <typename Fn>
void ForEachParam(std::string_view params, Fn&& fn) {
  int current = kMissing;
  for (char c : params) {
    if (c == ';') {
      fn(current);
      current = kMissing;
    } else {
      current = std::min(kParamCap, (current == kMissing ? 0 : current) * 10 + (c - '0'));
    }
  }
  fn(current);
}

// The parameter at index (from 0), or the fallback when it is missing or 0.
int CountParam(std::string_view params, int index, int fallback) {
  int result = fallback;
  int i = 0;
  ForEachParam(params, [&](int p) {
    if (i++ == index && p > 0) result = p;
  });
  return result;
}

// Local colour number of an ANSI foreground (30-37) at an intensity.
int LocalFore(int ansiFore, int intensity) {
  static constexpr std::array<int, 8> kColors = {0, 4, 2, 6, 1, 5, 3, 7};
  return kColors[ansiFore - 30] + (intensity == 1 ? 8 : 0);
}

int LocalBack(int ansiBack) {
  static constexpr std::array<int, 8> kColors = {0, 4, 2, 6, 1, 5, 3, 7};
  return kColors[ansiBack - 40];
}

// Colour: every parameter in order; the pen is intensity, foreground and background, starting
// from light gray on black at intensity 0.
void ApplyColor(Session& s, std::string_view params) {
  int intensity = s.SavedIntensity < 0 ? 0 : s.SavedIntensity;
  int fore = s.SavedFore < 30 || s.SavedFore > 37 ? 37 : s.SavedFore;
  int back = s.SavedBack < 40 || s.SavedBack > 47 ? 40 : s.SavedBack;
  ForEachParam(params, [&](int p) {
    if (p == 0 || p == kMissing) {
      intensity = 0;
      fore = 37;
      back = 40;
    } else if (p == 1) {
      intensity = 1;
    } else if (p >= 30 && p <= 37) {
      fore = p;
    } else if (p >= 40 && p <= 47) {
      back = p;
    } else if (p == 39) {
      fore = 37;
    } else if (p == 49) {
      back = 40;
    }
  });
  PollEvents(s);
  // No poll point between setting the colour and CurFore/CurBack, so a tick restores the right one.
  s.CurFore = static_cast<int16_t>(LocalFore(fore, intensity));
  s.CurBack = static_cast<int16_t>(LocalBack(back));
  s.screen.SetColors(s.CurFore, s.CurBack);
  s.SavedIntensity = intensity;
  s.SavedFore = fore;
  s.SavedBack = back;
}

void MoveCursorClamped(Session& s, int row, int col) {
  s.screen.MoveTo(std::clamp(row, 1, ScreenModel::kRows), std::clamp(col, 1, ScreenModel::kCols));
}

void FinalLetter(Session& s, std::string_view buffer, char letter) {
  PollEvents(s);
  std::string_view params;
  if (!ParamText(buffer, params)) return;
  ScreenModel& screen = s.screen;
  switch (letter) {
    case 'J':
      // Backdrops often start by clearing the screen: while the status line is on it stays.
      if (s.StatusOn > 0) {
        screen.ClearScrollRows();
      } else {
        screen.Clear();
      }
      break;
    case 'm':
      ApplyColor(s, params);
      break;
    case 'H':
    case 'f':
    case 'F':
      MoveCursorClamped(s, CountParam(params, 0, 1), CountParam(params, 1, 1));
      break;
    case 'A':
    case 'B':
    case 'C':
    case 'D': {
      int count = CountParam(params, 0, 1);
      int row = screen.Row();
      int col = screen.Col();
      if (letter == 'A') row -= count;
      if (letter == 'B') row += count;
      if (letter == 'C') col += count;
      if (letter == 'D') col -= count;
      MoveCursorClamped(s, row, col);
      break;
    }
    case 's':
      s.SavedCursorRow = screen.Row();
      s.SavedCursorCol = screen.Col();
      break;
    case 'u':
      MoveCursorClamped(s, s.SavedCursorRow, s.SavedCursorCol);
      break;
    case 'K': {
      int mode = CountParam(params, 0, 0);
      if (mode == 0) screen.ClearColumns(screen.Col(), ScreenModel::kCols);
      if (mode == 1) screen.ClearColumns(1, screen.Col());
      if (mode == 2) screen.ClearColumns(1, ScreenModel::kCols);
      break;
    }
    default:
      break;  // every other sequence is dropped
  }
}

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace

void AnsiToScreen(Session& s, std::string_view text) {
  PollEvents(s);
  bool inSequence = false;
  std::string sequence;
  for (char ch : text) {
    // Asked before every character: the link keeps the carrier state, asking costs no system call.
    if (s.CommPort > 0 && s.link.SerialCarrierLost() != 0) ExitDoor(s);
    PollEvents(s);
    unsigned char c = static_cast<unsigned char>(ch);
    if (c == 10) continue;
    if (c == 8) {
      s.screen.MoveTo(s.screen.Row(), std::max(1, s.screen.Col() - 1));
    } else if (c == 27) {
      inSequence = true;
      sequence.assign(1, ch);
    } else if (inSequence && IsLetter(c)) {
      FinalLetter(s, sequence, ch);
      inSequence = false;
      sequence.clear();
    } else if (inSequence) {
      sequence += ch;
    } else {
      s.screen.WriteChar(c);
    }
  }
}

}  // namespace quilltag
