#pragma once

#include "session/session.h"

namespace quilltag {

// Reads the ten wall entries from WallFileName (created empty when missing), under a shared lock.
void LoadWall(Session& s);

// Writes the session's ten entries to WallFileName.
void SaveWall(Session& s);

}  // namespace quilltag
