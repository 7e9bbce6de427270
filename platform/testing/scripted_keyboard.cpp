#include "platform/testing/scripted_keyboard.h"

#include <limits>

namespace quilltag::testing {

std::string ScriptedKeyboard::ReadKey() {
  if (!Ready()) return {};
  std::string key = std::move(keys_.front().text);
  keys_.pop_front();
  return key;
}

double ScriptedKeyboard::NextEventTime() const {
  return keys_.empty() ? std::numeric_limits<double>::infinity() : keys_.front().time;
}

bool ScriptedKeyboard::Ready() const {
  return !keys_.empty() && keys_.front().time <= clock_.Now();
}

}  // namespace quilltag::testing
