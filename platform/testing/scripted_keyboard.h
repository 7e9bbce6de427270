#pragma once

#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/testing/virtual_clock.h"

namespace quilltag::testing {

// A local keyboard whose keys are pressed at chosen virtual times.
class ScriptedKeyboard : public Keyboard, public VirtualSource {
 public:
  explicit ScriptedKeyboard(VirtualClock& clock) : clock_(clock) { clock.Watch(this); }

  // Presses a key (one character, or "\0" + scan code) at the given virtual time.
  void PressAt(double time, std::string key) { keys_.push_back({time, std::move(key)}); }
  void Press(std::string key) { PressAt(clock_.Now(), std::move(key)); }
  static std::string Extended(char scanCode) { return std::string(1, '\0') + scanCode; }

  std::string ReadKey() override;
  double NextEventTime() const override;
  bool Ready() const override;
  size_t Pending() const { return keys_.size(); }

 private:
  struct Key {
    double time;
    std::string text;
  };
  VirtualClock& clock_;
  std::deque<Key> keys_;
};

}  // namespace quilltag::testing
