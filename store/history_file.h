#pragma once

#include <string>
#include <string_view>

#include "store/history.h"

namespace quilltag {

// QTHIST.<n>, the history of wall n: text, one record a line, fields separated by tabs; a field
// holds a backslash, a tab, a line end or another control byte as \\, \t, \n, \r or \xHH.
//   # comment lines
//   next<TAB>N                              the next number to give
//   line<TAB>NUMBER<TAB>POSTED<TAB>REMOVAL<TAB>REMOVED-AT<TAB>SIGNATURE<TAB>TEXT<TAB>POSTER
//       <TAB>BOARD-NAME<TAB>BOARD-ADDRESS<TAB>AUTHOR<TAB>MSGID    (a line that stood, oldest
//                                           first; no board address: a caller's line)
//   step<TAB>BEFORE<TAB>AFTER               a step written ahead of the wall (digests in hex),
//   add<TAB>...                             followed by its lines (the fields of line)
//   mark<TAB>NUMBER<TAB>REMOVAL<TAB>AT      and its marks
//   hook<TAB>POSTED<TAB>SIGNATURE<TAB>TEXT<TAB>BOARD-NAME<TAB>BOARD-ADDRESS
//                                           and the postings its hook runs for (the whole text
//                                           of a network message wrapped over several lines)
//   then<TAB>BEFORE<TAB>AFTER               a step appended to the file (its add, mark and hook
//   ...                                     records follow), each appended step closed by
//   done<TAB>DIGEST                         the digest of its records: one without it, or
//                                           with another, was cut short by a kill and is not
//                                           read, nor anything after it. A step followed by
//                                           another counted when the next one began from its
//                                           wall (its AFTER is the next one's BEFORE); the
//                                           last one waits for the wall file, as step does.
// Records the reader does not understand are skipped, fields are cut to what the wall holds.
std::string EncodeHistory(const History& history, int wallNumber);
// withLines false: the line records are only looked at for their numbers (a change that appends
// its step needs no more), so the history comes without its lines.
History DecodeHistory(std::string_view text, bool withLines = true);

// The records of a step appended to a history file as it stands (then ... done).
std::string EncodeAppendedStep(const HistoryStep& step);

// The most a history file may hold: a larger one is not the door's.
inline constexpr size_t kHistoryFileCap = 4 * 1024 * 1024;

}  // namespace quilltag
