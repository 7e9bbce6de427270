#pragma once

#include <string>

#include "admin/web_wall.h"

namespace quilltag::admin {

// wall.json: the wall's number, theme and version, and the ten entries oldest first, each with
// its signature and text as typed ("signature", "text"), as shown ("signatureShown",
// "textShown"), as coloured runs ("signatureRuns", "textRuns": colour numbers 0-15 and 0-7 and
// their CSS colours), its posting time in UTC ("posted", null when unknown) and, for a network
// line whose board is known, "board"; "history" names the first history page, the number of
// pages and of lines ({"page": "history.html", "pages": 1, "lines": 57}).
std::string WebJson(const WebWall& web);

}  // namespace quilltag::admin
