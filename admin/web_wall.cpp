#include "admin/web_wall.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <map>
#include <tuple>

#include "admin/preview.h"
#include "admin/web_text.h"
#include "platform/color_code.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/numeric.h"
#include "store/echo/echo_record.h"
#include "store/echo/entry_sources.h"
#include "store/echo/moderation_file.h"
#include "store/hook_json.h"
#include "store/wall_log.h"
#include "wall/theme_catalogue.h"

namespace quilltag::admin {
namespace {

// Only the log's last part is read: the entries on a wall are among its recent postings, and a
// rewrite stays quick however long the log has grown.
constexpr size_t kLogTail = 1024 * 1024;

// The last kLogTail bytes of QUILLTAG.LOG (nothing when there is no log yet).
std::string ReadLogTail() {
  FileHandle log(::open("QUILLTAG.LOG", O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!log.IsOpen()) {
    if (errno == ENOENT) return "";
    ThrowFileFailure("open", "QUILLTAG.LOG");
  }
  struct stat info {};
  if (::fstat(log.Get(), &info) != 0) ThrowFileFailure("stat", "QUILLTAG.LOG");
  if (!S_ISREG(info.st_mode)) throw DoorFailure("QUILLTAG.LOG: not a regular file");
  off_t start =
      info.st_size > static_cast<off_t>(kLogTail) ? info.st_size - static_cast<off_t>(kLogTail) : 0;
  if (::lseek(log.Get(), start, SEEK_SET) < 0) ThrowFileFailure("seek", "QUILLTAG.LOG");
  // A record cut at the start is skipped by the reading.
  return ReadToEnd(log.Get(), kLogTail, "QUILLTAG.LOG");
}

// Code page 437 text as the door draws it, in UTF-8: control bytes are blanks.
std::string ShownText(std::string_view cp437) {
  std::string out;
  for (char c : cp437) {
    unsigned char byte = static_cast<unsigned char>(c);
    AppendUtf8(out, (byte < 0x20 || byte == 0x7f) ? U' ' : Cp437ToUnicode(byte));
  }
  return out;
}

// What the screen shows of an entry's part: the cells from its column up to where its drawing
// ended, trailing blanks left out.
void ReadDrawnPart(const ScreenModel& screen, int row, int column, int end, std::string& shown,
                   std::vector<ColoredRun>& runs) {
  if (row < 1 || row > ScreenModel::kScrollRows || column < 1 || column > ScreenModel::kCols) {
    return;  // a layout off the screen: the door drew the part wherever its cursor was
  }
  end = std::min(end, ScreenModel::kCols + 1);
  while (end > column && (screen.At(row, end - 1).ch == ' ' || screen.At(row, end - 1).ch == 0)) {
    --end;
  }
  for (int col = column; col < end; ++col) {
    const Cell& cell = screen.At(row, col);
    if (runs.empty() || runs.back().fore != cell.fore || runs.back().back != cell.back) {
      runs.push_back({cell.fore, cell.back, ""});
    }
    AppendUtf8(runs.back().text, Cp437ToUnicode(cell.ch));
    AppendUtf8(shown, Cp437ToUnicode(cell.ch));
  }
}

// A field's shown characters in runs of one colour, as the door draws it from startColor on:
// colour codes change the colour, control bytes are blanks, a backquote ending a text of more
// than one character is dropped, trailing blanks are left out.
std::vector<ColoredRun> TypedRuns(std::string_view cp437, int startColor) {
  std::string shown = ShownField(cp437);
  std::vector<ColoredRun> runs;
  std::string text = TrimTrailingBlanks(cp437);
  int color = startColor;
  size_t produced = 0;
  for (size_t i = 0; i < text.size() && produced < shown.size(); ++i) {
    if (text[i] == '`' && i + 1 < text.size()) {
      color = ColorOfCode(text[++i]);
      continue;
    }
    if (runs.empty() || runs.back().fore != color) runs.push_back({color, 0, ""});
    AppendUtf8(runs.back().text, Cp437ToUnicode(static_cast<uint8_t>(shown[produced++])));
  }
  return runs;
}

std::string LogKey(const std::string& sig, const std::string& text) {
  return TrimTrailingBlanks(StripCodes(sig)) + '\n' + TrimTrailingBlanks(StripCodes(text));
}

}  // namespace

// The board each network line was posted on ("<name>, <address>"), as the sysop's listing
// shows it; nothing for this board's own postings, or when the echomail set-up cannot be read.
std::array<std::optional<std::string>, kWallEntries> AuthorBoards(const WallStore& store,
                                                                  const WallEntries& entries) {
  std::array<std::optional<std::string>, kWallEntries> boards;
  try {
    std::array<std::string, kWallEntries> sources = store.EntrySources(entries);
    for (size_t k = 0; k < kWallEntries; ++k) {
      if (!sources[k].empty()) boards[k] = sources[k];
    }
  } catch (const DoorFailure&) {
  }
  return boards;
}

std::optional<int64_t> LogTime(const Posting& posting) {
  std::tm local{};
  local.tm_year = posting.year - 1900;
  local.tm_mon = posting.month - 1;
  local.tm_mday = posting.day;
  if (std::sscanf(posting.time.c_str(), "%d:%d:%d", &local.tm_hour, &local.tm_min, &local.tm_sec) !=
      3) {
    return std::nullopt;
  }
  local.tm_isdst = -1;  // whatever the time zone's rules say for that day
  std::time_t seconds = std::mktime(&local);
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(seconds);
}

std::array<std::optional<int64_t>, kWallEntries> PostingTimes(const WallEntries& entries,
                                                              const std::vector<TimedEntry>& timed,
                                                              const std::vector<Posting>& log,
                                                              int wallNumber) {
  std::array<std::optional<int64_t>, kWallEntries> times{};
  std::vector<bool> usedLog(log.size(), false);
  std::vector<bool> usedTimed(timed.size(), false);
  for (size_t k = kWallEntries; k-- > 0;) {
    const std::string& sig = entries.sig[k];
    const std::string& text = entries.text[k];
    for (size_t t = timed.size(); t-- > 0 && !times[k];) {
      if (!usedTimed[t] && timed[t].sig == sig && timed[t].text == text) {
        usedTimed[t] = true;
        times[k] = timed[t].time;
      }
    }
    if (times[k] || TrimTrailingBlanks(StripCodes(text)).empty()) continue;
    std::string key = LogKey(sig, text);
    for (size_t p = log.size(); p-- > 0;) {
      if (usedLog[p] || log[p].wall != wallNumber || log[p].sig + '\n' + log[p].text != key) {
        continue;
      }
      usedLog[p] = true;
      times[k] = LogTime(log[p]);
      break;
    }
  }
  return times;
}

WebHistoryLine WebLineOf(const HistoryLine& line, int wallNumber, int sigColor, int textColor) {
  WebHistoryLine web;
  // The line's number is the history's own; its time and words keep a history begun anew from
  // giving an old id to another line.
  web.id =
      NameUuidUrn("line\nWall." + std::to_string(wallNumber) + "\n" + std::to_string(line.number) +
                  "\n" + std::to_string(line.posted) + "\n" + line.sig + "\n" + line.text);
  web.postedAt = line.posted;
  web.sigRuns = TypedRuns(line.sig, sigColor);
  web.textRuns = TypedRuns(line.text, textColor);
  for (const ColoredRun& run : web.sigRuns) web.sigShown += run.text;
  for (const ColoredRun& run : web.textRuns) web.textShown += run.text;
  if (line.board) web.board = ShownText(line.board->name + ", " + line.board->address);
  return web;
}

std::vector<FeedPosting> RecentPostings(const std::vector<WebHistoryLine>& history, size_t most) {
  std::vector<FeedPosting> recent;
  for (size_t i = 0; i < history.size() && recent.size() < most; ++i) {
    recent.push_back(
        {history[i].id, history[i].postedAt, history[i].sigShown, history[i].textShown});
  }
  return recent;
}

std::string DefaultWebTheme() {
  if (std::optional<std::vector<CatalogueTheme>> catalogue = ReadCatalogue()) {
    for (const CatalogueTheme& theme : *catalogue) {
      if (theme.number == 0 && theme.usable && UsableThemeName(theme.name)) return theme.name;
    }
  }
  return "SEAFLOOR";
}

WebWall BuildWebWall(WallStore& store, Clock& clock, const std::string& theme, bool sample) {
  WebWall web;
  web.wallNumber = store.Number();
  web.theme = theme;
  // The wall is read under its shared lock: a posting's log and echo records are in place.
  WallEntries entries = PreviewEntries(store, sample);
  DrawnPreview s = DrawPreview(theme, entries);
  web.screen = s.screen;
  std::string problem;  // a damaged record times nothing
  std::vector<TimedEntry> timed = ReadEchoRecord(store.Folder(), problem).timed;
  std::vector<Posting> log = ReadPostings(ReadLogTail());
  std::array<std::optional<int64_t>, kWallEntries> times =
      PostingTimes(entries, timed, log, web.wallNumber);
  const ThemeLayout& colors = s.layout;
  if (!sample) {
    // The history and the blocks are read after the wall: a posting between the two reads shows
    // in the history first, which is the order it happened in.
    HistoryReading reading = store.ReadHistory();
    if (!reading.history) throw DoorFailure("history: " + reading.problem);
    Moderation moderation = ReadModeration(store.Folder());
    std::array<std::optional<size_t>, kWallEntries> known = LinesOnWall(*reading.history, entries);
    for (size_t k = 0; k < kWallEntries; ++k) {
      if (known[k]) times[k] = reading.history->lines[*known[k]].posted;
    }
    for (const HistoryLine& line : ShownLines(*reading.history, moderation)) {
      web.history.push_back(WebLineOf(line, web.wallNumber, colors.SigColor, colors.TextColor));
    }
  }
  std::array<std::optional<std::string>, kWallEntries> boards = AuthorBoards(store, entries);

  const ThemeLayout& layout = colors;
  std::string version = theme + '\n';
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      const Cell& cell = web.screen.At(row, col);
      version +=
          {static_cast<char>(cell.ch), static_cast<char>(cell.fore), static_cast<char>(cell.back)};
    }
  }
  for (size_t k = 0; k < kWallEntries; ++k) {
    WebEntry& entry = web.entries[k];
    entry.sigTyped = TypedField(entries.sig[k]);
    entry.textTyped = TypedField(entries.text[k]);
    int row = static_cast<int>(k);
    ReadDrawnPart(web.screen, layout.SigTopRow + row, layout.SigColumn, s.sigEnd[k], entry.sigShown,
                  entry.sigRuns);
    ReadDrawnPart(web.screen, layout.TextTopRow + row, layout.TextColumn, s.textEnd[k],
                  entry.textShown, entry.textRuns);
    entry.postedAt = times[k];
    // The board's name is code page 437 as its messages carry it, like the entries.
    if (boards[k]) entry.board = ShownText(*boards[k]);
    version += entries.sig[k] + '\n' + entries.text[k] + '\n' +
               std::to_string(times[k].value_or(-1)) + '\n' + entry.board.value_or("") + '\n';
  }
  web.recent = RecentPostings(web.history, kFeedPostings);
  web.updatedAt =
      web.recent.empty() ? static_cast<int64_t>(clock.EpochSeconds()) : web.recent.front().postedAt;
  for (const FeedPosting& posting : web.recent) version += posting.id + '\n';
  web.version = Sha1Hex(version).substr(0, 16);
  web.feedId = NameUuidUrn("feed\n" + std::filesystem::current_path().string() + "\nWall." +
                           std::to_string(web.wallNumber));
  return web;
}

}  // namespace quilltag::admin
