#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"
#include "wall/theme_catalogue.h"

namespace quilltag {

// Picks the theme (/G, or at random with /P), makes sure the catalogue QTW.DAT exists, finds the
// theme's name and reads its layout; falls back to the default layout and QUILLTAG on failure.
void LoadTheme(Session& s);

// Sends the backdrop of the theme the options name and draws the ten wall entries over it at the
// layout's places. Under /L (the options' LiveWall) the wall's Drawn keeps what the backdrop left,
// so that the entries alone can be drawn again. May end the session (see PrintColor).
void DrawWall(CallerOutput& out, const SessionOptions& options, const ThemeLayout& layout,
              WallEntriesPart& wall);

// Draws wall entry k (0 = the oldest) at the layout's places, noting in the wall's Drawn where each
// of its two parts ended. May end the session (see PrintColor).
void DrawWallEntry(CallerOutput& out, const ThemeLayout& layout, WallEntriesPart& wall, int k);

}  // namespace quilltag
