#pragma once

#include <array>
#include <optional>
#include <vector>

#include "store/echo/echo_record.h"
#include "store/echo/network_posting.h"
#include "store/wall_record.h"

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

// The timed entry of each wall entry: the newest timed entry with the same signature and text,
// each timed entry matched once (the same line may have been posted twice); nothing for an entry
// without one.
std::array<std::optional<TimedEntry>, kWallEntries> TimesOfEntries(
    const WallEntries& entries, const std::vector<TimedEntry>& timed);

// MergeIntoWall for postings taken from the network, each with its wall entries (WallEntriesOf).
// Returns, for each posting, whether any of its entries is on the wall.
std::vector<bool> MergePostingsIntoWall(WallEntries& entries, std::vector<TimedEntry>& timed,
                                        const std::vector<NetworkPosting>& postings);

// A record written by an earlier version timed its entries by the board's local clock: they are
// moved to UTC by the board's offset now (localOffsetMinutes, local time minus UTC), which is
// exact unless the clocks were changed since, and the record is marked as timed in UTC. A record
// already in UTC is left as it is.
void TimeRecordInUtc(EchoRecord& record, int localOffsetMinutes);

}  // namespace quilltag
