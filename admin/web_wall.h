#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "admin/postings_log.h"
#include "platform/clock.h"
#include "platform/screen_model.h"
#include "store/echo/echo_record.h"
#include "store/wall_record.h"
#include "store/wall_store.h"

namespace quilltag::admin {

// A run of an entry drawn in one colour, its characters in UTF-8.
struct ColoredRun {
  int fore = 7;
  int back = 0;
  std::string text;
};

// A wall entry as the web files show it.
struct WebEntry {
  std::string sigTyped;  // as typed, colour codes included (UTF-8)
  std::string textTyped;
  std::string sigShown;  // as the caller sees it: no colour codes, control bytes as blanks
  std::string textShown;
  std::vector<ColoredRun> sigRuns;  // what is shown, in its colours
  std::vector<ColoredRun> textRuns;
  std::optional<int64_t> postedAt;   // seconds since 1970 UTC, when known
  std::optional<std::string> board;  // a network line's author's board, when known
};

// A posting of the log for the feed.
struct FeedPosting {
  std::string id;  // stable: the same posting always has the same one
  int64_t postedAt = 0;
  std::string sig;  // UTF-8, colour codes already stripped by the door
  std::string text;
};

// Everything the web files are made of.
struct WebWall {
  int wallNumber = 0;
  std::string theme;
  ScreenModel screen;                          // the caller's screen at the prompt
  std::array<WebEntry, kWallEntries> entries;  // oldest first
  std::vector<FeedPosting> recent;             // newest first
  std::string feedId;
  int64_t updatedAt = 0;  // the newest posting's time, or the time the files were made
  std::string version;    // changes whenever what the page shows changes
};

inline constexpr size_t kFeedPostings = 20;

// Draws the theme with the wall of the door's session (read under the wall's shared lock, so a
// posting's log record and echo record are complete) and gathers the entries, their posting
// times and the recent postings of QUILLTAG.LOG. Throws DoorFailure when the theme cannot be
// read. With sample, the ten sample entries of the preview stand in for the wall.
WebWall BuildWebWall(WallStore& store, Clock& clock, const std::string& theme, bool sample = false);

// The theme the door shows without /G: theme 0 of the catalogue QTW.DAT, or SEAFLOOR.
std::string DefaultWebTheme();

// The author's board of a network line, from the echo record's timed entry of it.
std::optional<std::string> AuthorBoard(const TimedEntry& entry);

// The posting time of each entry (oldest first): the echo record's time of a shared wall's
// entry when it has one, else the time the log gives the newest posting of the same signature
// and text on this wall (each log record used once, newer entries first). The log's times are
// the door's local time, read in this machine's time zone.
std::array<std::optional<int64_t>, kWallEntries> PostingTimes(const WallEntries& entries,
                                                              const std::vector<TimedEntry>& timed,
                                                              const std::vector<Posting>& log,
                                                              int wallNumber);

// A log posting's time as seconds since 1970, its local time read in this machine's time zone.
std::optional<int64_t> LogTime(const Posting& posting);

// The newest postings of the wall in the log, newest first, at most `most`, with stable ids.
std::vector<FeedPosting> RecentPostings(const std::vector<Posting>& log, int wallNumber,
                                        size_t most);

}  // namespace quilltag::admin
