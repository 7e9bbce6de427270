#pragma once

namespace quilltag {

// What shows the local screen outside the door (the sysop's console), asked whether anyone may
// look at the screen model. The door renders the caller's bytes on the model only while someone
// may: a headless door saves the interpreting.
class ScreenWatcher {
 public:
  virtual ~ScreenWatcher() = default;
  // Whether the screen model may be shown, now or later in the session. Once false it stays false
  // (a console that has given up the terminal or never found one does not come back).
  virtual bool MayShowScreen() const = 0;
};

}  // namespace quilltag
