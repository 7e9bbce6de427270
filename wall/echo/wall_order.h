#pragma once

#include <vector>

#include "wall/echo/echo_record.h"
#include "wall/wall_record.h"

namespace quilltag {

// Puts the arrivals (postings with their times) into the wall's entries so that the entries
// stand in the order of their posting times and the wall keeps the ten newest. Wall entries are
// timed by matching them with the record's timed entries; an entry without a known time (one
// from before the wall was shared, a blank one) counts as older than any timed one and keeps its
// place among the other untimed ones. Equal times are ordered by MSGID, so every board orders the
// same postings the same way. timed becomes the timed entries of the new wall. Returns, for each
// arrival, whether it is on the wall.
std::vector<bool> MergeIntoWall(WallEntries& entries, std::vector<TimedEntry>& timed,
                                const std::vector<TimedEntry>& arrivals);

}  // namespace quilltag
