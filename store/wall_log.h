#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "store/lock_wait.h"

namespace quilltag {

// The log of postings in the door folder: three lines a posting (when, wall and who; signature
// and text without colour codes; a blank line), CR LF ended.
inline constexpr const char* kPostingsLogName = "QUILLTAG.LOG";

// The text without its colour codes (and asterisks), ending with one blank.
std::string StripCodes(std::string_view text);

// A caller's name as the log's who: the classic log's 25 columns.
std::string LoggedCallerName(std::string_view userName);

// The three lines of a posting, dated by the clock's texts. who names the poster as given (a
// posting taken from another board names that board, its author and its source; who holds no line
// end).
std::string PostingLogLines(Clock& clock, int wallNumber, std::string_view who,
                            std::string_view signature, std::string_view text);

// Appends postings' lines to the log at path in one append under the log's lock, so that the
// records of two nodes never interleave; an append cut short (a full disk) is taken back.
void AppendLogLines(const std::string& path, std::string_view lines,
                    const LockWaitHook& whileWaiting);

// The three lines of a posting appended at once.
void AppendPostingLog(const std::string& path, Clock& clock, int wallNumber, std::string_view who,
                      std::string_view signature, std::string_view text,
                      const LockWaitHook& whileWaiting);

// The log note of a wall (QTLOG. and the wall number): the log lines of a step that changes the
// wall, written before the wall is replaced and removed once they are in the log, so that a
// posting that stands on the wall is in the log whatever moment the program is killed at. It holds
// the digests of the wall's records before and after the step, then the lines.
std::string LogNoteName(int wallNumber);
void WriteLogNote(const std::string& notePath, uint64_t wallBefore, uint64_t wallAfter,
                  std::string_view lines);

// Under the wall's exclusive lock, before anything else is written: a note left by a step that a
// kill cut short is finished. Its lines go into the log when the wall was replaced (the wall is
// not the noted "before", or the step left it alike) and are not in the log's tail already; the
// note is removed either way. Returns whether a note was there.
// redoAfter is what a step of the shared wall noted in QTECHO.DAT leads the wall to, when it
// noted one: the note's step stood when that is its "after" (the next pass puts it in place).
bool FinishLogNote(const std::string& notePath, const std::string& logPath, uint64_t wallNow,
                   std::optional<uint64_t> redoAfter, const LockWaitHook& whileWaiting);

}  // namespace quilltag
