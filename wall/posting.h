#pragma once

#include <string>
#include <string_view>

#include "session/session.h"

namespace quilltag {

// Blanks the message line (64 columns from the layout's message place). May end the session (see
// PrintColor).
void ClearMessageLine(CallerOutput& out, const ThemeLayout& layout);

// Asks for a text and a signature on the message line and adds them to the wall; returns true when
// a line was posted. May end the session (see EditLine).
bool PostLine(Session& s);

// Appends the three log lines of a posting to QUILLTAG.LOG.
void WriteLog(Session& s, std::string_view signature, std::string_view text);

// The same for a posting made by someone other than this session's caller: who names them in
// the caller's place, as given (a posting taken from another board names that board, its author
// and its source; who holds no line end).
void WriteLogAs(Session& s, std::string_view who, std::string_view signature,
                std::string_view text);

// The text without its colour codes (and asterisks), ending with one blank.
std::string StripCodes(std::string_view text);

}  // namespace quilltag
