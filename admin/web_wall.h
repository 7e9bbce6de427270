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
#include "store/history.h"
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

// A line of the wall's history as the web files show it.
struct WebHistoryLine {
  std::string id;  // stable: the same line always has the same one
  int64_t postedAt = 0;
  std::string sigShown;  // UTF-8, as the caller sees it
  std::string textShown;
  std::vector<ColoredRun> sigRuns;  // the same in the theme's colours and the line's codes
  std::vector<ColoredRun> textRuns;
  std::optional<std::string> board;  // a network line's board, as list shows it
};

// A line of the history for the feed.
struct FeedPosting {
  std::string id;  // stable: the same line always has the same one
  int64_t postedAt = 0;
  std::string sig;  // UTF-8, as the caller sees it
  std::string text;
};

// Everything the web files are made of.
struct WebWall {
  int wallNumber = 0;
  std::string theme;
  ScreenModel screen;                          // the caller's screen at the prompt
  std::array<WebEntry, kWallEntries> entries;  // oldest first
  std::vector<WebHistoryLine> history;         // the lines callers may see, newest first
  std::vector<FeedPosting> recent;             // newest first
  std::string feedId;
  int64_t updatedAt = 0;  // the newest posting's time, or the time the files were made
  std::string version;    // changes whenever what the page shows changes
};

inline constexpr size_t kFeedPostings = 20;

// Draws the theme with the wall of the door's session (read under the wall's shared lock, so a
// posting's log record and echo record are complete) and gathers the entries, their posting
// times and the wall's history (the lines callers may see: none removed, of a blocked board or
// author, or of a blocked caller). Throws DoorFailure when the theme, the history or
// QTBLOCK.CFG cannot be read. With sample, the ten sample entries of the preview stand in for the
// wall and there is no history.
WebWall BuildWebWall(WallStore& store, Clock& clock, const std::string& theme, bool sample = false);

// The theme the door shows without /G: theme 0 of the catalogue QTW.DAT, or SEAFLOOR.
std::string DefaultWebTheme();

// The author's board of a network line, from the echo record's timed entry of it.
std::optional<std::string> AuthorBoard(const TimedEntry& entry);

// The posting time of each entry (oldest first) the history does not know: the echo record's time
// of a shared wall's entry when it has one, else the time the log gives the newest posting of the
// same signature and text on this wall (each log record used once, newer entries first). The
// log's times are the door's local time, read in this machine's time zone.
std::array<std::optional<int64_t>, kWallEntries> PostingTimes(const WallEntries& entries,
                                                              const std::vector<TimedEntry>& timed,
                                                              const std::vector<Posting>& log,
                                                              int wallNumber);

// A log posting's time as seconds since 1970, its local time read in this machine's time zone.
std::optional<int64_t> LogTime(const Posting& posting);

// A history line as the web files show it; the runs start in the theme's colours.
WebHistoryLine WebLineOf(const HistoryLine& line, int wallNumber, int sigColor, int textColor);

// The newest lines of the history for the feed, at most `most`, newest first.
std::vector<FeedPosting> RecentPostings(const std::vector<WebHistoryLine>& history, size_t most);

}  // namespace quilltag::admin
