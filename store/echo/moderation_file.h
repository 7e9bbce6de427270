#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "store/echo/moderation.h"
#include "store/lock_wait.h"
#include "store/store_folder.h"

namespace quilltag {

// The sysop's blocks and removed lines, in the door folder; written by quilltag-admin.
inline constexpr const char* kModerationName = "QTBLOCK.CFG";
// Today's count of lines taken from each board, kept by the door.
inline constexpr const char* kDailyCountsName = "QTCAP.DAT";

// QTBLOCK.CFG: comment lines start with #; every other line is a kind and its fields, separated
// by tabs (a name never holds one):
//   block<TAB>author<TAB>NAME<TAB>source<TAB>BBS NAME   (also source alone, address 2:1/2, ...)
//   removed<TAB>MSGID
//   caller<TAB>NAME                                     (a caller of this board who may not post)
// Lines the reader does not understand are skipped.
std::string EncodeModeration(const Moderation& moderation);
Moderation DecodeModeration(std::string_view text);

// QTCAP.DAT: "day N", then one "ADDRESS COUNT" line per board.
std::string EncodeDailyCounts(const DailyCounts& counts);
DailyCounts DecodeDailyCounts(std::string_view text);

// The folder's moderation; none when there is no file. Throws DoorFailure when the file is there
// but cannot be read: without it, lines the sysop blocked would stand.
Moderation ReadModeration(const StoreFolder& folder);

// The counts; a missing or unreadable file starts the counts again.
DailyCounts ReadDailyCounts(const StoreFolder& folder);
// Replaces the counts; the caller holds the wall's lock.
void WriteDailyCounts(const StoreFolder& folder, const DailyCounts& counts);

// The sysop's decisions and today's counts, as the import reads them under the wall's lock.
struct ModerationState {
  Moderation rules;
  DailyCounts counts;
};
ModerationState ReadModerationState(const StoreFolder& folder);

// Changes QTBLOCK.CFG under its own lock (two runs of the sysop's tool never lose each other's
// change) and replaces it in one step, so that the door reads it without a lock. Throws
// DoorFailure when it cannot be read or written.
void ChangeModeration(const StoreFolder& folder, const std::function<void(Moderation&)>& change,
                      const LockWaitHook& whileWaiting = {});

}  // namespace quilltag
