#pragma once

#include <functional>
#include <string_view>

#include "session/session.h"
#include "store/wall_record.h"

namespace quilltag {

// For tests written against one door session: the session's wall opened as the door opens it
// (DoorWall) for one step, the session's entries following the wall as the door's do.

void LoadWall(Session& s);
bool TakeNetworkPostings(Session& s);
bool PostLine(Session& s);
// A posting shifted in as the local wall takes it (no flood limit, no log); whileLocked and
// checkFirst run under the lock as the store's own steps do.
void PostToWall(Session& s, std::string_view signature, std::string_view text,
                const std::function<void()>& whileLocked = {},
                const std::function<void()>& checkFirst = {});
void ChangeWall(Session& s, const std::function<void(WallEntries&)>& change);
// The session's entries written as the wall; the session keeps its own copy as it was.
void SaveWall(Session& s);
// The log's three lines of a posting by this session's caller.
void WriteLog(Session& s, std::string_view signature, std::string_view text);

}  // namespace quilltag
