#include "admin/preview.h"

#include <sys/stat.h>

#include <array>

#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/palette.h"
#include "platform/serial_kit.h"
#include "session/poll_point.h"
#include "session/session.h"
#include "store/wall_record.h"
#include "term/output.h"
#include "term/status_line.h"
#include "wall/theme.h"

namespace quilltag::admin {
namespace {

constexpr std::array<const char*, kWallEntries> kSampleSigs = {
    "Sysop",    "Moonbeam", "Anonymous", "DialTone",  "Quasar",
    "Old Hand", "Nibbles",  "Anonymous", "Lamplight", "Mr. Longname1"};
constexpr std::array<const char*, kWallEntries> kSampleTexts = {
    "Welcome to the wall! One line each, be kind.",
    "`9Blue `!skies `%over the `$BBS `7tonight",
    "Does anyone still have a 14.4 modem for sale?",
    "`@Red alert: `7the file area is back online",
    "Greetings from the other side of the country.",
    "Called this board since the first week it was up.",
    "`0green `2green `8grey `%white `#magenta `5purple",
    "Who keeps drawing these backdrops? They look great.",
    "Night shift again. Quiet modems, loud coffee machine.",
    "Full width: this line has exactly fifty-five characters"};

// A caller's link that keeps every byte the door's drawing sends; nothing ever arrives on it and
// its carrier never drops.
class RecordingLink : public LocalSerialKit {
 public:
  void SerialSendString(std::string_view text) override { sent_.append(text); }
  const std::string& Sent() const { return sent_; }

 private:
  std::string sent_;
};

// What the door's drawing code draws a caller's screen with, outside any door session.
struct PreviewScreen {
  RecordingLink link;
  LocalScreen local;
  NoPollPoint poll;
  CallerOutput output{link, local, poll};
  SessionOptions options;
  ThemeLayout layout;
  WallEntriesPart wall;
};

}  // namespace

WallEntries PreviewEntries(WallStore& store, bool sample) {
  WallEntries entries;
  if (sample) {
    for (size_t k = 0; k < kWallEntries; ++k) {
      entries.sig[k] = kSampleSigs[k];
      entries.text[k] = kSampleTexts[k];
    }
    return entries;
  }
  struct stat info {};
  if (::stat(store.Path(store.FileName()).c_str(), &info) == 0) return store.Load();
  // What the door shows before its first caller creates the file.
  return DecodeWall("");
}

DrawnPreview DrawPreview(const std::string& themeName, const WallEntries& entries) {
  if (!UsableThemeName(themeName)) throw DoorFailure("not a theme name: '" + themeName + "'");
  std::optional<ThemeLayout> layout = ReadLayout(themeName);
  if (!layout) {
    throw DoorFailure("cannot read the layout " + themeName +
                      ".POS (missing, or fewer than ten numbers)");
  }
  PreviewScreen s;
  s.options.ThemeName = themeName;
  s.layout = *layout;
  s.wall.WallSig = entries.sig;
  s.wall.WallText = entries.text;
  // A caller on a link; the status line is the sysop's only.
  CallerValues caller;
  caller.CommPort = 1;
  s.local.StatusOn = 0;
  // The main loop's redraw and prompt.
  SetColor(s.output, 14, 0, 0);
  ClearAndStatus(s.output, caller, "");
  DrawWall(s.output, s.options, s.layout, s.wall);
  GotoXY(s.output, s.layout.KeyColumn, s.layout.KeyRow);
  PrintColor(s.output, "`7_\b");
  return DrawnPreview{s.link.Sent(), s.local.screen, s.layout, s.wall.Drawn.sigEnd,
                      s.wall.Drawn.textEnd};
}

std::string ScreenForTerminal(const ScreenModel& screen) {
  std::string out;
  for (int row = 1; row <= ScreenModel::kScrollRows; ++row) {
    int fore = -1;
    int back = -1;
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      if (cell.fore != fore || cell.back != back) {
        fore = cell.fore;
        back = cell.back;
        out += fore >= 8 ? "\x1b[0;1;3" : "\x1b[0;3";
        out += static_cast<char>('0' + AnsiColorOf(fore));
        out += ";4";
        out += static_cast<char>('0' + AnsiColorOf(back));
        out += 'm';
      }
      AppendUtf8(out, Cp437ToUnicode(cell.ch));
    }
    out += "\x1b[0m\n";
  }
  return out;
}

}  // namespace quilltag::admin
