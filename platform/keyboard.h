#pragma once

#include <string>

#include "platform/input_source.h"

namespace quilltag {

// The sysop's local keyboard.
class Keyboard : public InputSource {
 public:
  // One key without waiting: empty when none is waiting, one character for an ordinary key,
  // code 0 followed by the PC scan code for an extended key.
  virtual std::string ReadKey() = 0;
};

// No local keyboard (headless): never a key.
class NoKeyboard : public Keyboard {
 public:
  std::string ReadKey() override { return {}; }
};

// PC scan codes of the extended keys.
namespace scan {
inline constexpr char kF1 = 59, kF2 = 60, kF3 = 61, kF4 = 62, kF5 = 63, kF6 = 64, kF7 = 65,
                      kF8 = 66, kF9 = 67, kF10 = 68, kHome = 71, kUp = 72, kPageUp = 73, kLeft = 75,
                      kRight = 77, kEnd = 79, kDown = 80, kPageDown = 81, kInsert = 82,
                      kDelete = 83, kF11 = static_cast<char>(133), kF12 = static_cast<char>(134);
}  // namespace scan

}  // namespace quilltag
