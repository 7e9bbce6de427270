// The least a curses console can do while a door idles: an 80 x 25 screen set up with the
// door's console's own terminal modes, and once a second the seconds of a status line rewritten
// and the cursor put back where the caller types. The idle benchmark runs it beside the door, as
// the peer of the door's own console.

#define _XOPEN_SOURCE_EXTENDED 1
#include <curses.h>
#include <poll.h>

#include <clocale>
#include <csignal>

#include "platform/linux/curses_terminal_modes.h"

int main() {
  std::setlocale(LC_CTYPE, "");
  std::signal(SIGTSTP, SIG_IGN);
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) return 1;
  set_term(screen);
  quilltag::SetConsoleTerminalModes();
  quilltag::StartConsoleColors();
  for (short pair = 1; pair < 129 && pair < COLOR_PAIRS; ++pair) {
    init_pair(pair, static_cast<short>((pair - 1) / 8 % COLORS),
              static_cast<short>((pair - 1) % 8));
  }
  // A full screen of block and line characters in changing colours, as a backdrop leaves it; no
  // two rows alike, as on a drawn backdrop.
  const wchar_t glyphs[] = L"\u2588\u2593\u2592\u2591\u2550\u2551 ab";
  unsigned seed = 12345;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) {
      seed = seed * 1103515245u + 12345u;
      wchar_t text[2] = {glyphs[(seed >> 16) % 9], 0};
      cchar_t cell;
      setcchar(&cell, text, A_NORMAL, static_cast<short>(1 + (seed >> 8) % 128), nullptr);
      mvadd_wch(row, col, &cell);
    }
  }
  move(18, 75);
  refresh();
  for (int second = 0;; ++second) {
    pollfd keyboard{0, POLLIN, 0};
    poll(&keyboard, 1, 1000);
    if ((keyboard.revents & (POLLHUP | POLLERR)) != 0) break;
    wchar_t text[2] = {static_cast<wchar_t>(L'0' + second % 10), 0};
    cchar_t cell;
    setcchar(&cell, text, A_NORMAL, 12, nullptr);
    mvadd_wch(24, 58, &cell);
    move(18, 75);
    refresh();
  }
  endwin();
  delscreen(screen);
  return 0;
}
