#pragma once

#include <functional>
#include <string_view>

#include "session/session.h"
#include "wall/wall_record.h"

namespace quilltag {

// Reads the ten wall entries from WallFileName (created empty when missing), under a shared lock.
void LoadWall(Session& s);

// Writes the session's ten entries to WallFileName.
void SaveWall(Session& s);

// Adds a posting to the wall file under an exclusive lock: reads the file's current ten entries
// (other nodes may have posted since this session read them), drops the oldest, puts the new
// entry last and writes all ten. The session's entries become what was written. whileLocked
// runs once the new wall is in place, before any other node can post: what it writes (the log)
// stands in the wall's order. checkFirst runs under the lock before anything is read or written;
// when it throws, the wall is left as it was.
void PostToWall(Session& s, std::string_view signature, std::string_view text,
                const std::function<void()>& whileLocked = {},
                const std::function<void()>& checkFirst = {});

// Changes the wall file under the same exclusive lock a posting takes: change gets the file's
// current entries (not the session's) and turns them into the new ones, which replace the file
// in one step; a change that throws leaves the file as it was. The session's entries become what
// was written; whileLocked runs as for a posting.
void ChangeWall(Session& s, const std::function<void(WallEntries&)>& change,
                const std::function<void()>& whileLocked = {});

// The same, except that when change returns false the file is left untouched (not even
// rewritten with the same bytes, which would wake every live wall watching it).
void ChangeWallIf(Session& s, const std::function<bool(WallEntries&)>& change,
                  const std::function<void()>& whileLocked = {});

}  // namespace quilltag
