#pragma once

#include <array>
#include <string>

#include "platform/screen_model.h"
#include "session/session_values.h"
#include "store/wall_record.h"
#include "store/wall_store.h"

namespace quilltag::admin {

// A caller's screen waiting at the command prompt, as the door's own drawing code draws it.
struct DrawnPreview {
  std::string callerBytes;  // every byte the caller's link got
  ScreenModel screen;       // the sysop's local screen
  ThemeLayout layout;
  // The column after each entry's signature and text (oldest first).
  std::array<int, kWallEntries> sigEnd{};
  std::array<int, kWallEntries> textEnd{};
};

// The entries a preview shows: the wall's (an empty wall when there is no wall file yet) or, with
// sample, ten example entries.
WallEntries PreviewEntries(WallStore& store, bool sample);

// Draws the theme as a caller sees it waiting at the command prompt: the screen cleared, the
// backdrop, the ten wall entries and the prompt, all by the door's own drawing routines, over a
// link that only records and a poll point that does nothing. Throws DoorFailure when the theme
// cannot be read.
DrawnPreview DrawPreview(const std::string& themeName, const WallEntries& entries);

// The caller's bytes drawn by libansilove (80 columns, the PC font) as PNG data
// (admin/picture_png.cpp). The fully static tool has no libansilove: there it throws DoorFailure
// saying so (admin/picture_none.cpp).
std::string RenderPng(const std::string& callerBytes);

// The local screen's rows 1-24 for a terminal: colours as ANSI sequences, characters in UTF-8.
std::string ScreenForTerminal(const ScreenModel& screen);

}  // namespace quilltag::admin
