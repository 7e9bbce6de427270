#pragma once

#include "session/session.h"

namespace quilltag {

// Picks the theme (/G, or at random with /P), makes sure the catalogue QTW.DAT exists, finds the
// theme's name and reads its layout; falls back to the default layout and QUILLTAG on failure.
void LoadTheme(Session& s);

// Sends the theme's backdrop and draws the ten wall entries over it.
void DrawWall(Session& s);

}  // namespace quilltag
