#pragma once

#include <array>

namespace quilltag {

// The PC numbers its eight base colours blue 1, green 2, cyan 3, red 4, magenta 5, brown 6; ANSI
// numbers them red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6. This one table turns either
// order into the other (the swap is its own inverse); 0 is black and 7 light gray in both.
inline constexpr std::array<int, 8> kPaletteSwap = {0, 4, 2, 6, 1, 5, 3, 7};

// The ANSI colour number (0-7, as in 30 + n) of a PC colour (its low three bits).
constexpr int AnsiColorOf(int pcColor) {
  return kPaletteSwap[static_cast<unsigned>(pcColor) & 7];
}

// The PC colour number (0-7) of an ANSI colour number (its low three bits).
constexpr int PcColorOf(int ansiColor) {
  return kPaletteSwap[static_cast<unsigned>(ansiColor) & 7];
}

}  // namespace quilltag
