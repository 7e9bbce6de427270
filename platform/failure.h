#pragma once

#include <stdexcept>
#include <string>

namespace quilltag {

// A failed file, device or other step. It abandons the step and every routine above it up to
// the armed error trap.
class DoorFailure : public std::runtime_error {
 public:
  explicit DoorFailure(const std::string& what) : std::runtime_error(what) {}
};

// The session is over (ExitDoor): main turns it into exit status 0.
struct SessionEnd {};

// Immediate termination without ExitDoor's steps (the fatal trap, the missing FOSSIL driver).
struct ImmediateExit {};

}  // namespace quilltag
