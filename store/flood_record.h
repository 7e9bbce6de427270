#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quilltag {

// The flood limit (/F n): a caller may post on a wall once every n minutes, counted across all
// nodes by the caller's name (in any case, blanks around it aside). The record of recent postings
// is one small file per wall, replaced as a whole under the wall's lock, so it survives a crash as
// the wall file does.

// The most callers the record remembers; the oldest are forgotten first.
inline constexpr size_t kFloodRecordCap = 1000;
// The longest name the record keeps (longer names are compared by this much).
inline constexpr size_t kFloodNameCap = 80;

// The record's file name for a wall: QTFLOOD. and the wall number.
std::string FloodRecordName(int wallNumber);

// Seconds before the named caller may post again, by the record's text, the time now (seconds
// since 1970) and the limit in minutes; 0 when they may post now.
int64_t SecondsUntilNextPost(std::string_view record, std::string_view name, int64_t now,
                             int minutes);

// The record after the named caller posted now: entries older than the limit dropped, the
// caller's older entry replaced, at most kFloodRecordCap entries (the newest).
std::string RecordWithPosting(std::string_view record, std::string_view name, int64_t now,
                              int minutes);

// The same two read from and written to the record's file (a missing file is an empty record).
// RecordPosting runs under the wall's exclusive lock, which every writer of the record holds.
int64_t SecondsBeforePosting(const std::string& recordPath, std::string_view name, int64_t now,
                             int minutes);
void RecordPosting(const std::string& recordPath, std::string_view name, int64_t now, int minutes);

}  // namespace quilltag
