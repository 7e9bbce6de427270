#pragma once

#include "platform/screen_watcher.h"

namespace quilltag {

// Stands for the sysop's console in tests: one that shows the screen, or none (headless).
class FixedScreenWatcher final : public ScreenWatcher {
 public:
  explicit FixedScreenWatcher(bool shows) : shows_(shows) {}
  bool MayShowScreen() const override { return shows_; }

 private:
  bool shows_;
};

}  // namespace quilltag
