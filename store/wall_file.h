#pragma once

#include <functional>
#include <string>

#include "store/lock_wait.h"
#include "store/wall_record.h"

namespace quilltag {

// The wall file's two ways of being opened. Readers take a shared lock; every writer takes the
// exclusive one and replaces the file in one step (a new file renamed over it), so that no reader
// on another node ever sees half a wall. A name that is a link (two door folders sharing one wall)
// stays a link: the file it leads to is replaced.

// The ten entries of the wall file at path (created empty when missing), under a shared lock;
// whileLocked runs with them while the lock is still held (what it reads goes with this wall).
WallEntries ReadWallFile(const std::string& path, const LockWaitHook& whileWaiting,
                         const std::function<void(const WallEntries&)>& whileLocked = {});

// Under the exclusive lock: change gets the file's current entries and turns them into the new
// ones, which replace the file (bytes past the tenth record and the file's mode kept) unless
// change returns false, when the file is left untouched (not even rewritten with the same bytes,
// which would wake every live wall watching it). whileLocked runs once the new wall is in place,
// before any other node can write: what it writes (the log) stands in the wall's order. A change
// that throws leaves the file as it was. Returns the entries the file holds afterwards.
// The steps a writer may add around the change, under the same lock: first sees the wall file's
// bytes before change runs (to finish what a kill cut short); beforeReplace sees the old and the
// new bytes just before the new file takes the wall's name.
struct RewriteSteps {
  std::function<void(std::string_view wallBytes)> first;
  std::function<void(std::string_view oldBytes, std::string_view newBytes)> beforeReplace;
};
WallEntries RewriteWallFileIf(const std::string& path, const LockWaitHook& whileWaiting,
                              const std::function<bool(WallEntries&)>& change,
                              const std::function<void()>& whileLocked = {},
                              const RewriteSteps& steps = {});

// The entries with the posting shifted in as the newest: the oldest drops off.
void ShiftIn(WallEntries& entries, std::string_view signature, std::string_view text);

}  // namespace quilltag
