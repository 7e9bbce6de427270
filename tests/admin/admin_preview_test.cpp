// quilltag-admin preview: the door's own drawing of a theme, as a picture and on the terminal.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "admin/preview.h"
#include "admin/tool_wall.h"
#include "admin_test_support.h"
#include "platform/cp437.h"
#include "wall/theme.h"

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

class PreviewTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    for (const auto& file : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
      fs::copy_file(file.path(), file.path().filename());
    }
  }

  // The local screen's rows 1-24 as plain ANSI for the renderer: a cursor position per row and a
  // full colour sequence before every cell.
  static std::string ScreenAsAnsi(const ScreenModel& screen) {
    // Written out here rather than taken from the door's palette: the check must not share the
    // table it checks.
    static constexpr char kAnsiColor[] = "04261537";
    std::string dump;
    for (int row = 1; row <= 24; ++row) {
      dump += "\x1b[" + std::to_string(row) + ";1H";
      for (int col = 1; col <= 80; ++col) {
        const Cell& cell = screen.At(row, col);
        dump += cell.fore >= 8 ? "\x1b[0;1;3" : "\x1b[0;3";
        dump += kAnsiColor[cell.fore & 7];
        dump += ";4";
        dump += kAnsiColor[cell.back & 7];
        dump += 'm';
        dump += static_cast<char>(cell.ch);
      }
    }
    return dump;
  }

  static std::string RowText(const ScreenModel& screen, int row) {
    std::string text;
    for (int col = 1; col <= 80; ++col) text += static_cast<char>(screen.At(row, col).ch);
    return text;
  }

  // The entries the tool's preview shows of wall number wall.
  WallEntries Entries(int wall, bool sample) {
    admin::ToolWall tool(clock, wall);
    return admin::PreviewEntries(tool.store, sample);
  }
};

TEST_F(PreviewTest, EveryThemeWithSampleEntriesAsTheCallerSeesIt) {
  for (const char* theme : {"SEAFLOOR", "BRICKWAL", "QUILLTAG", "REDBONE"}) {
    SCOPED_TRACE(theme);
    admin::DrawnPreview door = admin::DrawPreview(theme, Entries(0, true));
    admin::DrawnPreview& s = door;
    const ThemeLayout layout = *ReadLayout(theme);
    // The entries in the theme's places and colours, the prompt where the caller's cursor waits.
    EXPECT_EQ(RowText(s.screen, layout.SigTopRow).substr(layout.SigColumn - 1, 5), "Sysop");
    EXPECT_EQ(s.screen.At(layout.SigTopRow, layout.SigColumn).fore, layout.SigColor);
    EXPECT_EQ(RowText(s.screen, layout.TextTopRow + 9).substr(layout.TextColumn - 1, 55),
              "Full width: this line has exactly fifty-five characters");
    EXPECT_EQ(s.screen.At(layout.KeyRow, layout.KeyColumn).ch, '_');
    EXPECT_EQ(s.screen.Row(), layout.KeyRow);
    EXPECT_EQ(s.screen.Col(), layout.KeyColumn);
    // The caller got the redraw: colour, clear, then the backdrop.
    EXPECT_EQ(door.callerBytes.substr(0, 14), "\x1b[1;33;40m\x1b[2J");
    // The picture of the caller's bytes is the picture of the sysop's screen, cell for cell.
    EXPECT_EQ(admin::RenderPng(door.callerBytes), admin::RenderPng(ScreenAsAnsi(s.screen)));
  }
}

TEST_F(PreviewTest, TheWallFileOrAnEmptyWallWhenThereIsNone) {
  {
    admin::DrawnPreview door = admin::DrawPreview("QUILLTAG", Entries(5, false));
    EXPECT_FALSE(Exists("Wall.5"));
    const ThemeLayout layout = *ReadLayout("QUILLTAG");
    // A new wall's zero bytes, drawn as the door draws them: blank cells.
    EXPECT_EQ(door.screen.At(layout.TextTopRow, layout.TextColumn).ch, 0);
  }
  WriteFile("Wall.5", Wall(std::vector<std::pair<std::string, std::string>>(
                          10, {"Wally", "`4red `7and \x1b[2J stored"})));
  admin::DrawnPreview door = admin::DrawPreview("QUILLTAG", Entries(5, false));
  const ThemeLayout layout = *ReadLayout("QUILLTAG");
  // Colour codes applied, the stored escape byte drawn as a blank.
  EXPECT_EQ(RowText(door.screen, layout.TextTopRow + 3).substr(layout.TextColumn - 1, 20),
            "red and  [2J stored ");
  EXPECT_EQ(door.screen.At(layout.TextTopRow, layout.TextColumn).fore, 4);
}

TEST_F(PreviewTest, WritesAPngOrDrawsOnTheTerminal) {
  Result picture = Admin({"preview", "REDBONE", "--sample", "-o", "red.png"});
  ASSERT_EQ(picture.status, 0) << picture.err;
  std::string png = ReadFile("red.png");
  ASSERT_GT(png.size(), 24u);
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1a\n");
  // IHDR: 80 columns of 8 pixels, 24 rows of 16.
  EXPECT_EQ(png.substr(16, 8), std::string("\0\0\x02\x80\0\0\x01\x80", 8));
  EXPECT_FALSE(Exists("Wall.0"));

  Result screen = Admin({"preview", "REDBONE", "--sample"});
  ASSERT_EQ(screen.status, 0) << screen.err;
  std::string plain = std::regex_replace(screen.out, std::regex("\x1b\\[[0-9;]*m"), "");
  EXPECT_EQ(std::count(plain.begin(), plain.end(), '\n'), 24);
  const ThemeLayout layout = *ReadLayout("REDBONE");
  std::string row = plain;
  for (int r = 1; r < layout.TextTopRow; ++r) row = row.substr(row.find('\n') + 1);
  row = row.substr(0, row.find('\n'));
  EXPECT_NE(row.find("Welcome to the wall!"), std::string::npos) << row;
  EXPECT_NE(row.find("Sysop"), std::string::npos) << row;
}

TEST_F(PreviewTest, AThemeItCannotReadFails) {
  fs::remove("BRICKWAL.ANS");
  Result noBackdrop = Admin({"preview", "BRICKWAL"});
  EXPECT_EQ(noBackdrop.status, 1);
  EXPECT_EQ(noBackdrop.err, "quilltag-admin: open BRICKWAL.ANS: No such file or directory\n");
  WriteFile("SHORT.POS", "1 2 3");
  WriteFile("SHORT.ANS", "x");
  Result shortLayout = Admin({"preview", "SHORT"});
  EXPECT_EQ(shortLayout.status, 1);
  EXPECT_EQ(shortLayout.err,
            "quilltag-admin: cannot read the layout SHORT.POS (missing, or fewer than ten "
            "numbers)\n");
  Result path = Admin({"preview", "../themes/SEAFLOOR"});
  EXPECT_EQ(path.status, 1);
  EXPECT_EQ(path.err, "quilltag-admin: not a theme name: '../themes/SEAFLOOR'\n");
}

}  // namespace
}  // namespace quilltag::testing
