#pragma once

#include <string>

#include "session/session.h"

namespace quilltag::admin {

// Draws the theme as a caller sees it waiting at the command prompt: the screen cleared, the
// backdrop, the ten wall entries and the prompt, all by the door's own drawing routines. The
// entries are the session's wall file (an empty wall when there is none yet) or, with sample,
// ten example entries. Afterwards the session's link holds the caller's bytes and its local
// screen the sysop's view. Throws DoorFailure when the theme cannot be read.
void DrawPreview(Session& s, const std::string& themeName, bool sample);

// The caller's bytes drawn by libansilove (80 columns, the PC font) as PNG data.
std::string RenderPng(const std::string& callerBytes);

// The local screen's rows 1-24 for a terminal: colours as ANSI sequences, characters in UTF-8.
std::string ScreenForTerminal(const ScreenModel& screen);

}  // namespace quilltag::admin
