#pragma once

#include <string>

#include "session/session.h"
#include "term/line_preview.h"

namespace quilltag {

// Reads one line of at most maxLength printable characters from the caller or the sysop, with a
// block cursor and backspace editing; returns it (without the Enter) when Enter is pressed. May end
// the session: two minutes without a key, the carrier lost, or at its poll points. The view says
// how the line is shown while typed (see LineView); what is typed, erased and taken is the same
// in every view.
std::string EditLine(KeyInput& in, int maxLength, const LineView& view = {});

}  // namespace quilltag
