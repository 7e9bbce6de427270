#pragma once

#include <cstdint>

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// Shows on the message line when the caller may post again, waitSeconds from now. May end the
// session (see PrintColor).
void ShowTooSoon(CallerOutput& output, const ThemeLayout& layout, Clock& clock,
                 int64_t waitSeconds);

}  // namespace quilltag
