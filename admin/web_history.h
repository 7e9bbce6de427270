#pragma once

#include <cstddef>
#include <string>

#include "admin/web_wall.h"

namespace quilltag::admin {

// The wall's history on the web: pages of kHistoryPageLines lines, newest first, each line with
// its date and time (UTC), its signature and text as the caller sees them in their colours, and a
// network line's board; links to the wall, and to the newer and older pages.
inline constexpr size_t kHistoryPageLines = 100;

// history.html for page 1, history-2.html, history-3.html ... after it.
std::string HistoryPageName(size_t page);

// How many pages the history takes (one, saying there are no lines yet, when it is empty).
size_t HistoryPageCount(const WebWall& web);

// History page `page` (from 1), built like index.html: the same policy and style sheet, every
// character from the wall escaped.
std::string WebHistoryPage(const WebWall& web, size_t page);

// The page number a file name in the web folder is a history page of, or 0.
size_t HistoryPageOf(const std::string& fileName);

}  // namespace quilltag::admin
