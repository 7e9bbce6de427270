#pragma once

#include <ostream>

#include "platform/clock.h"

namespace quilltag::admin {

// The echo area's state: configuration, messages in the area, how many the door has not read.
void ShowEchoArea(std::ostream& out);

// Takes the area's new messages into the shared wall, as the door does before a redraw; says
// whether the wall changed.
void TakeEchoArea(Clock& clock, std::ostream& out);

}  // namespace quilltag::admin
