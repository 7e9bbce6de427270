#pragma once

#include <curses.h>

namespace quilltag {

// The modes the sysop's console puts the current curses screen in, straight after newterm and
// set_term: keys raw and unechoed, read without waiting, escape sequences decoded. The bench's
// bare curses loop calls it too, so that it stays the console's peer.
inline void SetConsoleTerminalModes() {
  raw();
  noecho();
  nonl();
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(25);
  // No look for typed keys in the middle of a refresh: it costs a poll and an early write of
  // what is drawn so far at every refresh, and keys are read at the door's own poll points.
  typeahead(-1);
  // A terminal that has never been left writes every cursor move out at once; one taken back
  // gathers a refresh's output into one write. Left and taken back before the colours start, so
  // that taking it back resets no palette.
  endwin();
  refresh();
}

// Starts the colours with pair 0 as the terminal's default colours. Every cell is drawn in a pair
// of its own, so pair 0 is free: ncurses then ends each refresh with the plain reset alone, not a
// reset followed by white on black (two colour sequences, and their formatting, at every tick).
inline void StartConsoleColors() {
  start_color();
  use_default_colors();
}

}  // namespace quilltag
