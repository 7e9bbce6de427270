#include "wall/history_page.h"

#include <algorithm>

#include "platform/numeric.h"
#include "term/key_input.h"
#include "term/output.h"
#include "term/status_line.h"
#include "wall/door_wall.h"
#include "wall/posting.h"
#include "wall/theme.h"

namespace quilltag {
namespace {

constexpr size_t kPageLines = kWallEntries;

// Page `page` of the earlier lines (newest first) as wall entries, the oldest at the top: a page
// of fewer lines leaves the top places blank, so the lines keep their order down to the wall.
WallEntries PageEntries(const std::vector<HistoryLine>& earlier, size_t page) {
  WallEntries entries;
  size_t first = page * kPageLines;
  size_t count = std::min(kPageLines, earlier.size() - first);
  for (size_t i = 0; i < count; ++i) {
    entries.sig[kWallEntries - 1 - i] = earlier[first + i].sig;
    entries.text[kWallEntries - 1 - i] = earlier[first + i].text;
  }
  return entries;
}

void ShowMessage(CallerOutput& out, const ThemeLayout& layout, const std::string& message) {
  ClearMessageLine(out, layout);
  GotoXY(out, layout.MessageColumn + 1, layout.MessageRow);
  PrintColor(out, message);
}

// The prompt row's command keys, which the backdrop gives for the wall (ending just before the
// prompt, at most this wide), are blanked and the history page's own keys stand there instead.
constexpr int kCommandKeysWidth = 64;
constexpr int kVisibleHistoryKeys = 38;  // "[H] Older  [N] Newer  [other] Wall  » "

void ShowHistoryKeys(CallerOutput& out, const ThemeLayout& layout) {
  int from = std::max(2, layout.KeyColumn - kCommandKeysWidth);
  int room = layout.KeyColumn - from;
  if (room <= 0) return;
  std::string row = "`7" + std::string(static_cast<size_t>(room), ' ');
  GotoXY(out, from, layout.KeyRow);
  PrintColor(out, row);
  if (room < kVisibleHistoryKeys) return;
  GotoXY(out, layout.KeyColumn - kVisibleHistoryKeys, layout.KeyRow);
  PrintColor(out, "`8[`%H`8] `7Older  `8[`%N`8] `7Newer  `8[`%other`8] `7Wall  `%\xaf ");
}

}  // namespace

std::string HistoryPageMessage(size_t page, size_t lines) {
  size_t from = page * kPageLines + 1;
  size_t to = std::min(lines, from + kPageLines - 1);
  std::string where = "`!History `%" + std::to_string(from) + "-" + std::to_string(to) +
                      "`7 of `%" + std::to_string(lines);
  if (to == lines) return where + "`7 (oldest): `%N`7 newer, other keys: wall";
  return where + "`7: `%H`7 older, `%N`7 newer, other keys: wall";
}

bool ShowHistory(CallerOutput& out, KeyInput& in, const SessionOptions& options,
                 const ThemeLayout& layout, const CallerValues& caller,
                 const std::string& programVersion, WallEntriesPart& wall, WallStore& store) {
  const std::vector<HistoryLine> earlier = store.EarlierLines(EntriesOf(wall));
  if (earlier.empty()) {
    ShowMessage(out, layout, "`7No earlier lines to show yet.");
    return false;
  }
  const size_t pages = (earlier.size() + kPageLines - 1) / kPageLines;
  size_t page = 0;
  bool draw = true;
  for (;;) {
    if (draw) {
      out.poll.Poll();
      SetColor(out, 14, 0, 0);
      ClearAndStatus(out, caller, programVersion);
      // The entries on the screen are the page's while it is shown.
      SetEntries(wall, PageEntries(earlier, page));
      DrawWall(out, options, layout, wall);
      ShowMessage(out, layout, HistoryPageMessage(page, earlier.size()));
      ShowHistoryKeys(out, layout);
    }
    GotoXY(out, layout.KeyColumn, layout.KeyRow);
    PrintColor(out, "`7_\b");
    std::string key = UpperCase(GetKey(in));
    if (key == "H") {
      draw = page + 1 < pages;  // on the oldest page H leaves it as it is
      if (draw) ++page;
    } else if (key == "N" && page > 0) {
      --page;
      draw = true;
    } else {
      break;
    }
  }
  LoadWall(wall, store);
  return true;
}

}  // namespace quilltag
