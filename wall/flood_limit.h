#pragma once

#include <cstdint>

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// Shows on the message line when the caller may post again, waitSeconds from now. May end the
// session (see PrintColor).
void ShowTooSoon(Session& s, int64_t waitSeconds);

// With /F: when the caller posted on this wall too recently, shows on the message line when they
// may post again and returns true (nothing is asked, nothing is written). May end the session (see
// PrintColor).
bool RefuseTooSoon(Session& s, WallStore& store);

}  // namespace quilltag
