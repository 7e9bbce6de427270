#pragma once

#include <array>
#include <string>

#include "session/session.h"
#include "wall/wall_record.h"

namespace quilltag {

// Where each entry of the session's wall came from, for the sysop's listing: "<source>,
// <address>" for an entry taken from another board, empty for this board's own postings and
// entries without a known time. All empty when the wall is not shared. Throws DoorFailure when
// QTECHO.CFG or QTECHO.DAT cannot be read, as the door would.
std::array<std::string, kWallEntries> EntrySources(const Session& s, const WallEntries& entries);

}  // namespace quilltag
