#pragma once

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// Starts watching the wall file when /L is on. When the system cannot watch, the door goes on
// without live updates and says why in the diagnostic log.
void StartLiveWall(Session& s, WallStore& store);

// The wall may have changed on disk while the caller waits at the command prompt: re-reads it under
// the shared lock (after taking the echo area's new messages in, when the wall is shared) and, when
// its entries differ from those on the screen, draws the ten entries again over the backdrop (not
// the backdrop itself) and puts the cursor back at the prompt. May end the session (see
// PrintColor).
void WallChangedAtPrompt(Session& s, WallStore& store);

// Run while the command prompt waits for a key: takes a change the watch has seen (changes seen
// while the caller typed or read the colour help are taken at the next prompt). May end the session
// (see PrintColor).
void TakeWallChangeAtPrompt(Session& s, WallStore& store);

}  // namespace quilltag
