#pragma once

#include "platform/failure.h"
#include "platform/testing/scripted_keyboard.h"
#include "platform/testing/scripted_link.h"
#include "platform/testing/virtual_clock.h"
#include "session/session.h"

namespace quilltag::testing {

// A door whose day starts at a chosen time (TestDoor's starts at 10:00).
struct DoorAt {
  explicit DoorAt(double secondsSinceMidnight) : clock(secondsSinceMidnight) {}
  VirtualClock clock;
  ScriptedKeyboard keyboard{clock};
  ScriptedLink link{clock};
  Session session{clock, keyboard, link};

  // True when the routine ended the session (ExitDoor).
  template <typename Fn>
  bool EndsSession(Fn&& fn) {
    try {
      fn();
    } catch (const SessionEnd&) {
      return true;
    }
    return false;
  }
};

}  // namespace quilltag::testing
