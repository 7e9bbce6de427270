#pragma once

#include <optional>
#include <string>

#include "session/session.h"

namespace quilltag {

// Picks the theme (/G, or at random with /P), makes sure the catalogue QTW.DAT exists, finds the
// theme's name and reads its layout; falls back to the default layout and QUILLTAG on failure.
void LoadTheme(Session& s);

// The layout in <themeName>.POS, or nothing when the file cannot be read or holds fewer than ten
// numbers (or one that does not fit).
std::optional<ThemeLayout> ReadLayout(const std::string& themeName);

// Sends the theme's backdrop and draws the ten wall entries over it.
void DrawWall(Session& s);

// Draws wall entry k (0 = the oldest) at its places, noting where each of its two parts ended.
void DrawWallEntry(Session& s, int k);

}  // namespace quilltag
