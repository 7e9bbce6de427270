#include "platform/linux/key_map.h"

#include <curses.h>

#include "platform/cp437.h"
#include "platform/keyboard.h"

namespace quilltag {
namespace {

std::string Extended(char scanCode) {
  return std::string{'\0', scanCode};
}

}  // namespace

std::string TranslateCursesKey(int code, bool isKeyCode) {
  if (!isKeyCode) {
    if (code == '\n') return "\r";  // Enter, wherever the terminal maps it
    if (code == 127) return "\b";   // the Backspace key of most terminals sends DEL
    int byte = UnicodeToCp437(static_cast<char32_t>(code));
    if (byte < 0) return {};
    return std::string(1, static_cast<char>(byte));
  }
  if (code >= KEY_F(1) && code <= KEY_F(10)) {
    return Extended(static_cast<char>(scan::kF1 + (code - KEY_F(1))));
  }
  switch (code) {
    case KEY_F(11):
      return Extended(scan::kF11);
    case KEY_F(12):
      return Extended(scan::kF12);
    case KEY_UP:
      return Extended(scan::kUp);
    case KEY_DOWN:
      return Extended(scan::kDown);
    case KEY_LEFT:
      return Extended(scan::kLeft);
    case KEY_RIGHT:
      return Extended(scan::kRight);
    case KEY_HOME:
    case KEY_A1:
    case KEY_FIND:
      return Extended(scan::kHome);
    case KEY_END:
    case KEY_C1:
    case KEY_SELECT:
      return Extended(scan::kEnd);
    case KEY_PPAGE:
    case KEY_A3:
      return Extended(scan::kPageUp);
    case KEY_NPAGE:
    case KEY_C3:
      return Extended(scan::kPageDown);
    case KEY_IC:
      return Extended(scan::kInsert);
    case KEY_DC:
      return Extended(scan::kDelete);
    case KEY_BACKSPACE:
      return "\b";
    case KEY_ENTER:
      return "\r";
    default:
      return {};
  }
}

}  // namespace quilltag
