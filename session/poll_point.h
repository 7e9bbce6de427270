#pragma once

#include "platform/failure.h"

namespace quilltag {

// What output, drawing and the waits need of the session that runs them: its poll point, its
// carrier check, its one wait and its end. The door's session is one (each call is the routine
// of the same name on the session); output drawn outside any session passes NoPollPoint.
class PollPoint {
 public:
  // PollEvents: a due tick, a termination request, a caller behind with reading. May end the
  // session.
  virtual void Poll() = 0;
  // CheckCarrier: ends the session when a caller is connected and the carrier is gone.
  virtual void CheckCarrier() = 0;
  // ExitDoor. Does not return.
  [[noreturn]] void Exit() {
    ExitSession();
    throw SessionEnd{};  // the door's ExitDoor has thrown it already
  }
  // WaitForInputOrTick: blocks until input may be waiting, the next tick is due, or maxSeconds
  // have passed.
  virtual void WaitForInputOrTick(double maxSeconds) = 0;
  // SecondsUntilTick: 0 when a tick is due now; a large number when none can come.
  virtual double SecondsUntilTick() = 0;

  // Checkpoint: the poll point, then the carrier check; what every run of shown bytes passes.
  void Checkpoint() {
    Poll();
    CheckCarrier();
  }

 protected:
  // A poll point is the session it stands for: never copied (the door's session's parts refer
  // to it and to each other).
  PollPoint() = default;
  PollPoint(const PollPoint&) = delete;
  PollPoint& operator=(const PollPoint&) = delete;
  ~PollPoint() = default;
  // The session's end (ExitDoor, which throws SessionEnd itself).
  virtual void ExitSession() = 0;
};

// The poll point of output drawn outside any session (the sysop's tool): nothing is ever due, no
// caller's carrier is watched, nothing is waited for.
class NoPollPoint final : public PollPoint {
 public:
  void Poll() override {}
  void CheckCarrier() override {}
  void WaitForInputOrTick(double) override {}
  double SecondsUntilTick() override { return kNoTick; }

 private:
  void ExitSession() override {}
  static constexpr double kNoTick = 3600.0;
};

}  // namespace quilltag
