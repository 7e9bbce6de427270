#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "store/history.h"
#include "store/wall_store.h"

namespace quilltag::admin {

// A history line as one line of UTF-8, its fields separated by tabs: the posting's date and time
// in UTC ("2026-12-13 14:06:23 UTC"), its board ("Rita's Place, 21:1/100") or "local", the
// signature and the text as typed (colour codes included, control bytes as their pictures).
std::string HistoryListLine(const HistoryLine& line);

// history: the lines callers may page back through, the oldest first, from the day sinceDay
// (year * 10000 + month * 100 + day, in UTC) on. Throws DoorFailure when the history or
// QTBLOCK.CFG cannot be read.
void ShowHistoryLines(WallStore& store, std::optional<int> sinceDay, std::ostream& out);

// removed: the removed lines, numbered from 1, the latest removal first.
void ShowRemovedLines(WallStore& store, std::ostream& out);

// restore K: line K of that list back on the wall and in the history (logged in QTADMIN.LOG).
void RestoreLine(WallStore& store, Clock& clock, int k, std::ostream& out);

// block --caller / unblock --caller: a caller of this board who may read the wall but not post.
// False when there was nothing to do (already blocked, not blocked, the blocks full).
bool BlockCaller(Clock& clock, const std::string& name, bool block, std::ostream& out);

}  // namespace quilltag::admin
