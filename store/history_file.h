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
// Records the reader does not understand are skipped, fields are cut to what the wall holds.
std::string EncodeHistory(const History& history, int wallNumber);
History DecodeHistory(std::string_view text);

// The most a history file may hold: a larger one is not the door's.
inline constexpr size_t kHistoryFileCap = 4 * 1024 * 1024;

}  // namespace quilltag
