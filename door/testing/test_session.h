#pragma once

#include <string>

#include "platform/failure.h"
#include "platform/testing/scripted_keyboard.h"
#include "platform/testing/scripted_link.h"
#include "platform/testing/virtual_clock.h"
#include "session/session.h"
#include "term/status_line.h"
#include "tests/support/session_wall.h"

namespace quilltag::testing {

// A fresh session on the test doubles: virtual clock, scripted keyboard and link.
struct TestDoor {
  // The virtual day starts at the given seconds since midnight (10:00:00 by default).
  explicit TestDoor(double startSecondsSinceMidnight = 36000.0) : clock(startSecondsSinceMidnight) {
    session.timer.handler = TimeTick;
    session.timer.quietTicks = QuietTicksAhead;
  }

  VirtualClock clock;
  ScriptedKeyboard keyboard{clock};
  ScriptedLink link{clock};
  Session session{clock, keyboard, link};

  // A remote caller on port 1.
  void Connect() { session.caller.CommPort = 1; }

  // The caller's countdown from minutes:seconds, ticking from now on.
  void StartCountdown(int32_t minutes, int32_t seconds);

  // Runs a routine until it ends the session; true when it ended through ExitDoor/EndSession.
  template <typename Fn>
  bool EndsSession(Fn&& fn);

  // The local screen's row as text (80 characters).
  std::string Row(int row) const;
  // The local screen's row, trailing blanks removed.
  std::string RowText(int row) const;
};

template <typename Fn>
bool TestDoor::EndsSession(Fn&& fn) {
  try {
    fn();
  } catch (const SessionEnd&) {
    return true;
  }
  return false;
}

}  // namespace quilltag::testing
