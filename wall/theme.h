#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session.h"

namespace quilltag {

// True when the name is a file base name in the current folder: nothing that leaves the folder or
// that the system would cut short.
bool UsableThemeName(std::string_view name);

// Picks the theme (/G, or at random with /P), makes sure the catalogue QTW.DAT exists, finds the
// theme's name and reads its layout; falls back to the default layout and QUILLTAG on failure.
void LoadTheme(Session& s);

// One line of the theme catalogue QTW.DAT: the theme's number and name.
struct CatalogueTheme {
  int number = 0;
  std::string name;
  // False for a name the door does not use as a file name (empty, or holding a '/').
  bool usable = false;
};

// Every line of a catalogue's text in order.
std::vector<CatalogueTheme> ParseCatalogue(std::string_view content);
// Every line of QTW.DAT in order, or nothing when it cannot be read.
std::optional<std::vector<CatalogueTheme>> ReadCatalogue();
// What the door writes into QTW.DAT when it is missing.
std::string_view DefaultCatalogue();

// The layout in <themeName>.POS, or nothing when the file cannot be read or holds fewer than ten
// numbers (or one that does not fit).
std::optional<ThemeLayout> ReadLayout(const std::string& themeName);

// Sends the backdrop of the theme the options name and draws the ten wall entries over it at the
// layout's places. Under /L (the options' LiveWall) the wall's Drawn keeps what the backdrop left,
// so that the entries alone can be drawn again. May end the session (see PrintColor).
void DrawWall(CallerOutput& out, const SessionOptions& options, const ThemeLayout& layout,
              WallEntriesPart& wall);

// Draws wall entry k (0 = the oldest) at the layout's places, noting in the wall's Drawn where each
// of its two parts ended. May end the session (see PrintColor).
void DrawWallEntry(CallerOutput& out, const ThemeLayout& layout, WallEntriesPart& wall, int k);

}  // namespace quilltag
