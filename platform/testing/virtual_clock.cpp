#include "platform/testing/virtual_clock.h"

#include <cstdio>
#include <stdexcept>

namespace quilltag::testing {

std::string VirtualClock::TimeText() {
  long total = std::lround(std::fmod(start_ + now_, 86400.0)) % 86400;
  char text[16];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
  return text;
}

void VirtualClock::CheckSpinning() const {
  if (waits_ > waitLimit_) {
    throw std::runtime_error("virtual clock: " + std::to_string(waits_) +
                             " waits: the door spins instead of waiting");
  }
}

void VirtualClock::WaitForInput(double maxSeconds) {
  ++waits_;
  CheckSpinning();
  double until = now_ + std::max(0.0, maxSeconds);
  for (VirtualSource* source : sources_) {
    if (source->Ready()) return;
    until = std::min(until, std::max(now_, source->NextEventTime()));
  }
  // A wait always moves time a little, so a loop that waits can never stand still.
  now_ = std::max(until, now_ + 1e-6);
  CheckRunaway();
}

void VirtualClock::WaitForOutput(double maxSeconds) {
  ++waits_;
  CheckSpinning();
  double until = now_ + std::max(0.0, maxSeconds);
  for (VirtualSource* source : sources_) {
    until = std::min(until, std::max(now_, source->NextEventTime()));
  }
  now_ = std::max(until, now_ + 1e-6);
  CheckRunaway();
}

void VirtualClock::Sleep(double seconds) {
  ++waits_;
  CheckSpinning();
  now_ += std::max(seconds, 1e-6);
  CheckRunaway();
}

void VirtualClock::CheckRunaway() {
  NoteTimeMoved();
  if (now_ > runawayLimit_)
    throw std::runtime_error("virtual clock ran away: the door never ended");
}

}  // namespace quilltag::testing
