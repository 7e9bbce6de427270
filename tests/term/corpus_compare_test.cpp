// The local screen against a reference renderer of BBS ANSI (libansilove): real art is shown
// through PrintColor, the local screen's cells are dumped as plain ANSI, and both byte streams
// are drawn by the reference and compared pixel for pixel on rows 1-24.

#include <ansilove.h>
#include <gtest/gtest.h>
#include <png.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/testing/ansi_corpus.h"
#include "term/ansi_screen.h"
#include "term/output.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;
using testing::TestDoor;

constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kRows = ScreenModel::kScrollRows;
constexpr int kCols = ScreenModel::kCols;

// Where the reference does something a BBS terminal does not, or the local screen's 24-row
// scrolling area cannot show what a 25-row terminal shows: the rows named are left out of the
// comparison (all of them when none are named). Everything else must agree on every cell.
struct Exclusion {
  std::vector<int> rows;
  std::string reason;
};

const std::map<std::string, Exclusion>& Exclusions() {
  static const std::map<std::string, Exclusion> kExclusions = {
      {"enigma-NTFMNU.ANS",
       {{},
        "PabloDraw 24-bit colours (ESC[0;r;g;bt, ESC[1;r;g;bt): the reference paints them in "
        "true colour, a 16-colour screen ignores them"}},
      {"vision3-MSGHDR.9.ans",
       {{},
        "ESC[79G: the reference does not know G and reads on to a later letter of the text as "
        "the final one; the local screen drops the G sequence"}},
      {"vision3-PRELOGON1.ANS",
       {{},
        "draws with absolute positions down to row 25 after line ends on row 24: a 25-row "
        "terminal does not scroll there, the local screen's 24-row area does (row 25 holds the "
        "status line)"}},
      {"vision3-WFCMENU.ANS",
       {{6},
        "its last row ends at column 80 on cyan: the local screen scrolls at once and fills the "
        "new row in that colour (row 6 once the trailing line ends have scrolled), as a DOS "
        "screen does; the reference has no screen to scroll and leaves the row black"}},
  };
  return kExclusions;
}

// The art as the door sends it: the bytes before the Ctrl-Z that starts the SAUCE trailer. Some
// files were stored with Unix line ends; their bare line feeds get back the carriage return
// that DOS art has (the local screen ends a row at the carriage return, the reference at the
// line feed, a BBS terminal needs both).
std::string ReadArt(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::string art;
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) art += '\r';
    art += bytes[i];
  }
  return art;
}

// A picture as RGB triples, width x height pixels.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;

  int Rows() const { return height / kCellHeight; }
  // Whether cell (row, col), both from 0, is drawn alike in both pictures; a row past the end of
  // a picture is black.
  static bool SameCell(const Picture& a, int rowA, const Picture& b, int rowB, int col) {
    for (int y = 0; y < kCellHeight; ++y) {
      for (int x = 0; x < kCellWidth; ++x) {
        for (int k = 0; k < 3; ++k) {
          if (a.At(rowA * kCellHeight + y, col * kCellWidth + x, k) !=
              b.At(rowB * kCellHeight + y, col * kCellWidth + x, k)) {
            return false;
          }
        }
      }
    }
    return true;
  }
  uint8_t At(int y, int x, int k) const {
    if (y >= height || x >= width) return 0;
    return rgb[(static_cast<size_t>(y) * width + x) * 3 + k];
  }
};

// Draws ANSI bytes with the reference, 80 columns, 8-pixel code page 437 font, iCE colours off
// (blink as a BBS terminal shows it: no bright backgrounds), and decodes the PNG. With
// QUILLTAG_RENDER_PNG_DIR set, the PNG is also saved there under the name given.
Picture RenderWithAnsilove(std::string bytes, const std::string& name) {
  ansilove_ctx ctx;
  ansilove_options options;
  EXPECT_EQ(ansilove_init(&ctx, &options), 0);
  options.columns = kCols;
  options.bits = 8;
  options.font = ANSILOVE_FONT_CP437;
  options.icecolors = false;
  ctx.buffer = reinterpret_cast<uint8_t*>(bytes.data());
  ctx.length = bytes.size();
  int rendered = ansilove_ansi(&ctx, &options);
  EXPECT_EQ(rendered, 0) << ansilove_error(&ctx);
  Picture picture;
  if (rendered == 0) {
    if (const char* dir = std::getenv("QUILLTAG_RENDER_PNG_DIR")) {
      std::ofstream(fs::path(dir) / (name + ".png"), std::ios::binary)
          .write(reinterpret_cast<const char*>(ctx.png.buffer), ctx.png.length);
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&image, ctx.png.buffer, ctx.png.length) != 0) {
      image.format = PNG_FORMAT_RGB;
      picture.width = static_cast<int>(image.width);
      picture.height = static_cast<int>(image.height);
      picture.rgb.resize(PNG_IMAGE_SIZE(image));
      EXPECT_NE(png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr), 0);
    }
    EXPECT_EQ(image.warning_or_error & PNG_IMAGE_ERROR, 0u) << image.message;
  }
  ctx.buffer = static_cast<uint8_t*>(MAP_FAILED);  // the bytes are ours, not a mapped file
  ansilove_clean(&ctx);
  return picture;
}

// The local screen's rows 1-24 as plain ANSI: a cursor position per row, a full colour sequence
// per change of colour, then the characters.
std::string DumpScreen(const ScreenModel& screen) {
  // Written out here rather than taken from the door's palette: the check must not share the
  // table it checks.
  static constexpr char kAnsiColor[] = "04261537";
  std::string dump;
  int fore = -1;
  int back = -1;
  for (int row = 1; row <= kRows; ++row) {
    dump += "\x1b[" + std::to_string(row) + ";1H";
    for (int col = 1; col <= kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      if (cell.fore != fore || cell.back != back) {
        fore = cell.fore;
        back = cell.back;
        dump += fore >= 8 ? "\x1b[0;1;3" : "\x1b[0;3";
        dump += kAnsiColor[fore & 7];
        dump += ";4";
        dump += kAnsiColor[back & 7];
        dump += 'm';
      }
      dump += static_cast<char>(cell.ch);
    }
  }
  return dump;
}

// What a cell shows, for messages.
std::string Describe(const Cell& cell) {
  std::ostringstream text;
  text << "byte " << int{cell.ch} << " colour " << int{cell.fore} << " on " << int{cell.back};
  return text.str();
}

struct Comparison {
  int differingCells = 0;
  std::string firstDifferences;
};

// Shows the art through PrintColor on a fresh session and compares the local screen's rows 1-24
// with the reference's drawing of the bytes the caller was sent. Screen row r shows what an
// endless page holds on row r + ScrolledRows(), and the reference draws such a page.
// Art that holds backquotes goes to AnsiToScreen alone: PrintColor would take them for colour
// codes (a backquote before a carriage return turns both into a colour sequence).
Comparison CompareWithReference(const std::string& art, const std::string& name,
                                const std::vector<int>& skippedRows) {
  TestDoor door;
  if (art.find('`') == std::string::npos) {
    PrintColor(door.session.output, art);
  } else {
    door.link.SerialSendString(art);
    AnsiToScreen(door.session.output, art);
  }
  const ScreenModel& screen = door.session.local.screen;
  for (int row = 1; row <= kRows; ++row) {
    for (int col = 1; col <= kCols; ++col) {
      // The reference has no glyph for these: it acts on them. None may reach a cell.
      EXPECT_TRUE(screen.At(row, col).ch != 9 && screen.At(row, col).ch != 26)
          << "row " << row << " column " << col;
    }
  }
  Picture expected = RenderWithAnsilove(door.link.Sent(), name + ".reference");
  Picture local = RenderWithAnsilove(DumpScreen(screen), name + ".local");
  EXPECT_EQ(local.width, kCols * kCellWidth);
  EXPECT_EQ(local.Rows(), kRows);
  EXPECT_EQ(expected.width, local.width);
  Comparison result;
  int offset = static_cast<int>(screen.ScrolledRows());
  for (int row = 0; row < kRows; ++row) {
    if (std::find(skippedRows.begin(), skippedRows.end(), row + 1) != skippedRows.end()) {
      continue;
    }
    for (int col = 0; col < kCols; ++col) {
      if (Picture::SameCell(local, row, expected, row + offset, col)) continue;
      if (++result.differingCells <= 5) {
        result.firstDifferences += " (row " + std::to_string(row + 1) + ", column " +
                                   std::to_string(col + 1) + ": local " +
                                   Describe(screen.At(row + 1, col + 1)) + ")";
      }
    }
  }
  return result;
}

TEST(CorpusCompare, LocalScreenAgreesWithTheReferenceOnEveryCell) {
  testing::AnsiCorpus corpus = testing::FindAnsiCorpus(QUILLTAG_SOURCE_DIR);
  const std::vector<fs::path>& files = corpus.files;
  if (files.empty()) GTEST_SKIP() << "no ANSI art: " << corpus.name << " is empty or missing";
  std::cout << "  corpus: " << corpus.name << ", " << files.size() << " files\n";
  ::testing::Test::RecordProperty("corpus", corpus.name);
  int agreeing = 0;
  for (const fs::path& file : files) {
    std::string name = fs::relative(file, corpus.dir).string();
    std::replace(name.begin(), name.end(), '/', '-');
    std::string art = ReadArt(file);
    Comparison whole = CompareWithReference(art, name, {});
    bool agrees = whole.differingCells == 0;
    agreeing += agrees ? 1 : 0;
    auto exclusion = Exclusions().find(name);
    if (exclusion == Exclusions().end()) {
      EXPECT_EQ(whole.differingCells, 0) << name << ":" << whole.firstDifferences;
      continue;
    }
    const Exclusion& excluded = exclusion->second;
    EXPECT_FALSE(agrees) << name << " agrees now: its exclusion is no longer needed";
    std::cout << "  " << name << (agrees ? " agrees" : " differs") << ", "
              << (excluded.rows.empty() ? "left out" : "rows left out") << ": " << excluded.reason
              << "\n";
    if (!excluded.rows.empty()) {
      Comparison rest = CompareWithReference(art, name, excluded.rows);
      EXPECT_EQ(rest.differingCells, 0) << name << ":" << rest.firstDifferences;
    }
  }
  std::cout << "  " << agreeing << " of " << files.size() << " files of " << corpus.name
            << " agree with the reference on every cell of rows 1-24\n";
}

}  // namespace
}  // namespace quilltag
