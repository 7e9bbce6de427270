#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "session/session_values.h"

namespace quilltag {

// True when the name is a file base name in the current folder: nothing that leaves the folder or
// that the system would cut short.
bool UsableThemeName(std::string_view name);

// Makes QTW.DAT with the default catalogue when there is none (a folder or FIFO of that name is
// left for the reading to fail on).
void MakeSureCatalogueExists();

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

}  // namespace quilltag
