#pragma once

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

// Appends the three lines of a posting to the log at path, dated by the clock's texts, in one
// append under the log's lock, so that the records of two nodes never interleave. who names the
// poster as given (a posting taken from another board names that board, its author and its
// source; who holds no line end).
void AppendPostingLog(const std::string& path, Clock& clock, int wallNumber, std::string_view who,
                      std::string_view signature, std::string_view text,
                      const LockWaitHook& whileWaiting);

}  // namespace quilltag
