#pragma once

#include <string>

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag::admin {

// The entries a preview shows: the wall's (an empty wall when there is no wall file yet) or, with
// sample, ten example entries.
WallEntries PreviewEntries(WallStore& store, bool sample);

// Draws the theme as a caller sees it waiting at the command prompt: the screen cleared, the
// backdrop, the ten wall entries and the prompt, all by the door's own drawing routines.
// Afterwards the session's link holds the caller's bytes and its local screen the sysop's view.
// Throws DoorFailure when the theme cannot be read.
void DrawPreview(Session& s, const std::string& themeName, const WallEntries& entries);

// The caller's bytes drawn by libansilove (80 columns, the PC font) as PNG data.
std::string RenderPng(const std::string& callerBytes);

// The local screen's rows 1-24 for a terminal: colours as ANSI sequences, characters in UTF-8.
std::string ScreenForTerminal(const ScreenModel& screen);

}  // namespace quilltag::admin
