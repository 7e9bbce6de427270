#pragma once

#include <cstddef>
#include <string>

#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag {

// With /H, the key H at the command prompt: the ten lines that stood before the oldest one shown,
// in the wall's ten places over the backdrop, with where the caller is and the keys on the
// message line. H goes further back, N comes forward (from the first page, back to the wall), any
// other key returns to the wall; lines the sysop removed or blocked never show. Returns true when
// the caller has left the history pages: the session's entries are then the wall as it stands,
// for the main loop's redraw. False when there is nothing earlier: the message line says so and
// nothing else changed. May end the session (see GetKey).
bool ShowHistory(CallerOutput& out, KeyInput& in, const SessionOptions& options,
                 const ThemeLayout& layout, const CallerValues& caller,
                 const std::string& programVersion, WallEntriesPart& wall, WallStore& store);

// The message line of history page `page` (0: the newest) of `lines` earlier lines.
std::string HistoryPageMessage(size_t page, size_t lines);

}  // namespace quilltag
