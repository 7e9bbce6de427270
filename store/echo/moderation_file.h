#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/echo/moderation.h"
#include "store/lock_wait.h"
#include "store/store_folder.h"

namespace quilltag {

// The sysop's blocks and removed lines, in the door folder; written by quilltag-admin.
inline constexpr const char* kModerationName = "QTBLOCK.CFG";
// Today's count of lines taken from each board, kept by the door.
inline constexpr const char* kDailyCountsName = "QTCAP.DAT";

// QTBLOCK.CFG: comment lines start with #; every other line is a rule, its kind and its fields:
//   block<TAB>author<TAB>NAME<TAB>source<TAB>BBS NAME   (also source alone, address 2:1/2, ...)
//   removed<TAB>MSGID
//   caller<TAB>NAME                                     (a caller of this board who may not post)
// The tool writes fields separated by tabs; a line a person writes may separate them by blanks
// instead ("block author Spam Sam source Sam's BBS"; a name holding one of the words author,
// source or address goes in double quotes) and write the words in any case; a UTF-8 byte-order
// mark at the start and CR LF line ends are fine.
std::string EncodeModeration(const Moderation& moderation);

// The rules of a QTBLOCK.CFG's text, and each line that could not be read as a rule
// ("line 3: an author alone blocks nothing: add a source or an address"), in order.
struct ModerationReading {
  Moderation moderation;
  std::vector<std::string> unreadable;
  std::string fileProblem;  // why the file as a whole cannot be read; empty when it can
};
ModerationReading ReadModerationText(std::string_view text);
// The rules alone, unreadable lines left out.
Moderation DecodeModeration(std::string_view text);

// One sentence naming the unreadable lines for the diagnostic log: the first few with why, the
// next ones by number, and how many more.
std::string UnreadableLines(const std::vector<std::string>& unreadable);

// QTCAP.DAT: "day N" (the board's calendar day, days since 1970-01-01), then one
// "ADDRESS LINES" line per board, "ADDRESS LINES capped" for a board its cap refused that day.
// An earlier version's count above the cap marked a board refused, and is read so. unreadable,
// when given, gets the number of lines that could not be read (all of them without a day line).
std::string EncodeDailyCounts(const DailyCounts& counts);
DailyCounts DecodeDailyCounts(std::string_view text, size_t* unreadable = nullptr);

// The folder's QTBLOCK.CFG read through as the door reads it, for the sysop's check: nothing when
// there is none.
std::optional<ModerationReading> LookAtModeration(const StoreFolder& folder);

// The folder's moderation; none when there is no file. Throws DoorFailure when the file is there
// but cannot be read, or holds a line that cannot be read as a rule: without it, lines the sysop
// blocked would stand.
Moderation ReadModeration(const StoreFolder& folder);

// The counts; a missing file starts the counts again, and so does one that cannot be read or is
// not a regular file, with problem saying why.
DailyCounts ReadDailyCounts(const StoreFolder& folder, std::string& problem);
DailyCounts ReadDailyCounts(const StoreFolder& folder);
// Replaces the counts; the caller holds the wall's lock. False, with problem saying why, when it
// cannot.
bool TryWriteDailyCounts(const StoreFolder& folder, const DailyCounts& counts,
                         std::string& problem);

// The sysop's decisions and today's counts, as the import reads them under the wall's lock.
// Throws DoorFailure as ReadModeration; countsProblem says why the counts were started again.
struct ModerationState {
  Moderation rules;
  DailyCounts counts;
};
ModerationState ReadModerationState(const StoreFolder& folder, std::string& countsProblem);

// Changes QTBLOCK.CFG under its own lock (two runs of the sysop's tool never lose each other's
// change) and replaces it in one step, so that the door reads it without a lock. Throws
// DoorFailure when it cannot be read or written, or holds a line that cannot be read (which a
// rewrite would lose).
void ChangeModeration(const StoreFolder& folder, const std::function<void(Moderation&)>& change,
                      const LockWaitHook& whileWaiting = {});

}  // namespace quilltag
