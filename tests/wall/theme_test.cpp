#include "wall/theme.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/failure.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

using Fields = std::array<int, 10>;

Fields FieldsOf(const ThemeLayout& l) {
  return {l.SigColumn, l.SigTopRow,     l.TextColumn, l.TextTopRow, l.KeyColumn,
          l.KeyRow,    l.MessageColumn, l.MessageRow, l.SigColor,   l.TextColor};
}

const Fields kDefaults = {6, 9, 22, 9, 71, 20, 9, 22, 11, 3};
const Fields kCustom = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
const std::string kCustomPos = "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10\r\n";
const std::string kDefaultCatalogue = "0 SEAFLOOR\r\n1 BRICKWAL\r\n2 QUILLTAG\r\n3 REDBONE\r\n";

class LoadThemeTest : public InTempFolder {
 protected:
  TestDoor door;
  Session& s = door.session;
};

TEST_F(LoadThemeTest, MissingCatalogueIsWrittenWithTheFourDefaultLines) {
  WriteFile("SEAFLOOR.POS", kCustomPos);
  LoadTheme(s);
  EXPECT_EQ(ReadFile("QTW.DAT"), kDefaultCatalogue);
  EXPECT_EQ(s.options.ThemeName, "SEAFLOOR");
  EXPECT_EQ(FieldsOf(s.Layout), kCustom);
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    EXPECT_TRUE(entry.path().filename() == "QTW.DAT" || entry.path().filename() == "SEAFLOOR.POS")
        << "left behind: " << entry.path();
  }
}

TEST_F(LoadThemeTest, ExistingCatalogueIsNotRewritten) {
  WriteFile("QTW.DAT", "5 FIVE");
  WriteFile("FIVE.POS", kCustomPos);
  s.options.ThemeNumber = 5;
  LoadTheme(s);
  EXPECT_EQ(ReadFile("QTW.DAT"), "5 FIVE");
  EXPECT_EQ(s.options.ThemeName, "FIVE");
}

TEST_F(LoadThemeTest, CatalogueAndLayoutCases) {
  struct Case {
    const char* what;
    std::string catalogue;  // empty: the default catalogue is written
    std::string posName, pos;
    int themeNumber;
    std::string name;
    Fields fields;
  };
  const Case cases[] = {
      {"default theme 0", "", "SEAFLOOR", kCustomPos, 0, "SEAFLOOR", kCustom},
      {"/G 2", "", "QUILLTAG", kCustomPos, 2, "QUILLTAG", kCustom},
      {"/G 3", "", "REDBONE", kCustomPos, 3, "REDBONE", kCustom},
      {"/G 7: no line, so defaults even though QUILLTAG.POS exists", "", "QUILLTAG", kCustomPos, 7,
       "QUILLTAG", kDefaults},
      {"layout file missing", "", "OTHER", kCustomPos, 1, "QUILLTAG", kDefaults},
      {"two-digit number", "12 CASTLE\r\n", "CASTLE", kCustomPos, 12, "CASTLE", kCustom},
      {"only three characters are the number", "1000 CASTLE\r\n", "CASTLE", kCustomPos, 100,
       "CASTLE", kCustom},
      {"blank inside the number", "1 2DAY\r\n", "2DAY", kCustomPos, 12, "2DAY", kCustom},
      {"name trimmed, leading blanks of the line skipped", "   4   FOUR   \r\n", "FOUR", kCustomPos,
       4, "FOUR", kCustom},
      {"item without blank is its own name", "0\r\n", "0", kCustomPos, 0, "0", kCustom},
      {"comma ends an item", "0 SEA,FLOOR\r\n", "SEA", kCustomPos, 0, "SEA", kCustom},
      {"item after a comma", "9 A,1 ONE\r\n", "ONE", kCustomPos, 1, "ONE", kCustom},
      {"line feeds alone end lines", "0 SEAFLOOR\n1 BRICKWAL\n", "BRICKWAL", kCustomPos, 1,
       "BRICKWAL", kCustom},
      {"Ctrl-Z ends the catalogue",
       "0 A\r\n\x1a"
       "1 B\r\n",
       "B", kCustomPos, 1, "QUILLTAG", kDefaults},
      {"last line without line end", "0 A\r\n1 B", "B", kCustomPos, 1, "B", kCustom},
      {"name with a slash is no match", "0 ../x\r\n", "QUILLTAG", kCustomPos, 0, "QUILLTAG",
       kDefaults},
      {"name with a slash is passed over", "0 sub/x\r\n0 GOOD\r\n", "GOOD", kCustomPos, 0, "GOOD",
       kCustom},
      {"empty name is no match", "0   \r\n", "QUILLTAG", kCustomPos, 0, "QUILLTAG", kDefaults},
      {"empty line is no match", "\r\n\r\n", "QUILLTAG", kCustomPos, 0, "QUILLTAG", kDefaults},
      {"nine numbers", "", "SEAFLOOR", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n", 0,
       "QUILLTAG", kDefaults},
      {"commas separate numbers, items past ten ignored", "", "SEAFLOOR",
       "1,2,3,4,5,6,7,8,9,10,11,12\r\n", 0, "SEAFLOOR", kCustom},
      {"a blank joins two numbers",
       "",
       "SEAFLOOR",
       "6 9\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7\r\n8\r\n9\r\n10",
       0,
       "SEAFLOOR",
       {69, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
      {"pairs on a line are too few items", "", "SEAFLOOR", "1 2\r\n3 4\r\n5 6\r\n7 8\r\n9 10\r\n",
       0, "QUILLTAG", kDefaults},
      {"empty and non-numeric items give 0, halves go to even",
       "",
       "SEAFLOOR",
       "1\r\n\r\nabc\r\n2.5\r\n3.5\r\n-4\r\n&H10\r\n8x\r\n 9\r\n10\r\n",
       0,
       "SEAFLOOR",
       {1, 0, 0, 2, 4, -4, 16, 8, 9, 10}},
      {"number too large for the layout", "", "SEAFLOOR",
       "1\r\n2\r\n3\r\n4\r\n99999\r\n6\r\n7\r\n8\r\n9\r\n10\r\n", 0, "QUILLTAG", kDefaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove(entry.path());
    }
    if (!c.catalogue.empty()) WriteFile("QTW.DAT", c.catalogue);
    WriteFile(c.posName + ".POS", c.pos);
    TestDoor fresh;
    fresh.session.options.ThemeNumber = static_cast<int16_t>(c.themeNumber);
    LoadTheme(fresh.session);
    EXPECT_EQ(fresh.session.options.ThemeName, c.name);
    EXPECT_EQ(FieldsOf(fresh.session.Layout), c.fields);
  }
}

TEST_F(LoadThemeTest, CatalogueThatCannotBeReadFallsBack) {
  std::filesystem::create_directory("QTW.DAT");
  WriteFile("SEAFLOOR.POS", kCustomPos);
  LoadTheme(s);
  EXPECT_EQ(s.options.ThemeName, "QUILLTAG");
  EXPECT_EQ(FieldsOf(s.Layout), kDefaults);
}

TEST_F(LoadThemeTest, CatalogueThatCannotBeCreatedIsAFailure) {
  ASSERT_EQ(::chmod(".", 0555), 0);
  // An ordinary user, since root may write into any folder.
  int status = RunInChild([] {
    if (::geteuid() == 0 && ::setuid(65534) != 0) return 1;
    TestDoor door;
    try {
      LoadTheme(door.session);
    } catch (const SessionEnd&) {
      // The error trap ended the program, with nothing after "Possible:" and its pause.
      bool notice = door.RowText(1) == "Error Encountered:" && door.RowText(2) == "Possible:";
      bool paused = door.clock.Now() >= 2.0 && door.clock.Now() < 2.1;
      return notice && paused ? 42 : 3;
    }
    return 2;
  });
  ASSERT_EQ(::chmod(".", 0755), 0);
  EXPECT_EQ(status, 42);
  EXPECT_FALSE(Exists("QTW.DAT"));
}

// A layout or catalogue that is no regular file, or is past its cap, is a failed read: the
// default theme and layout, at once.
TEST_F(LoadThemeTest, PlantedCatalogueOrLayoutFallsBack) {
  struct PlantedCase {
    const char* label;
    const char* file;
    std::function<void()> plant;
  };
  const std::vector<PlantedCase> cases = {
      {"catalogue as a FIFO", "QTW.DAT", [] { ASSERT_EQ(::mkfifo("QTW.DAT", 0600), 0); }},
      {"catalogue linked to /dev/zero", "QTW.DAT",
       [] { ASSERT_EQ(::symlink("/dev/zero", "QTW.DAT"), 0); }},
      {"catalogue past 64 KB", "QTW.DAT",
       [] { WriteFile("QTW.DAT", "9 " + std::string(64 * 1024, 'x') + "\r\n0 SEAFLOOR\r\n"); }},
      {"layout as a FIFO", "SEAFLOOR.POS", [] { ASSERT_EQ(::mkfifo("SEAFLOOR.POS", 0600), 0); }},
      {"layout linked to /dev/zero", "SEAFLOOR.POS",
       [] { ASSERT_EQ(::symlink("/dev/zero", "SEAFLOOR.POS"), 0); }},
      {"layout past 64 KB", "SEAFLOOR.POS",
       [] { WriteFile("SEAFLOOR.POS", kCustomPos + std::string(64 * 1024, '\n')); }},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.label);
    WriteFile("QTW.DAT", kDefaultCatalogue);
    WriteFile("SEAFLOOR.POS", kCustomPos);
    std::filesystem::remove(c.file);
    c.plant();
    TestDoor fresh;
    LoadTheme(fresh.session);
    EXPECT_EQ(fresh.session.options.ThemeName, "QUILLTAG");
    EXPECT_EQ(FieldsOf(fresh.session.Layout), kDefaults);
    std::filesystem::remove(c.file);
  }
  // Just within the cap the catalogue is read.
  WriteFile("QTW.DAT", "9 " + std::string(64 * 1024 - 20, 'x') + "\r\n0 SEAFLOOR\r\n");
  WriteFile("SEAFLOOR.POS", kCustomPos);
  LoadTheme(s);
  EXPECT_EQ(s.options.ThemeName, "SEAFLOOR");
  EXPECT_EQ(FieldsOf(s.Layout), kCustom);
}

TEST_F(LoadThemeTest, RandomPickCoversTheRangeAndReplacesTheGivenNumber) {
  std::set<int> picked;
  for (int second = 0; second < 400; ++second) {
    TestDoor fresh;
    fresh.clock.Advance(second * 1.37);
    fresh.session.options.ThemeNumber = 9;
    fresh.session.options.ThemeRange = 3;
    LoadTheme(fresh.session);
    ASSERT_GE(fresh.session.options.ThemeNumber, 0);
    ASSERT_LE(fresh.session.options.ThemeNumber, 3);
    picked.insert(fresh.session.options.ThemeNumber);
  }
  EXPECT_EQ(picked, (std::set<int>{0, 1, 2, 3}));
}

TEST_F(LoadThemeTest, RandomPickFollowsTheClock) {
  auto pick = [](double secondsSinceMidnight) {
    VirtualClock clock(secondsSinceMidnight);
    ScriptedKeyboard keyboard(clock);
    ScriptedLink link(clock);
    Session session(clock, keyboard, link);
    session.options.ThemeRange = 999;
    LoadTheme(session);
    return session.options.ThemeNumber;
  };
  EXPECT_EQ(pick(3723.45), pick(3723.45));
  EXPECT_NE(pick(3723.45), pick(3723.46));
}

TEST_F(LoadThemeTest, RangeZeroKeepsTheGivenNumber) {
  WriteFile("REDBONE.POS", kCustomPos);
  s.options.ThemeNumber = 3;
  s.options.ThemeRange = 0;
  LoadTheme(s);
  EXPECT_EQ(s.options.ThemeNumber, 3);
  EXPECT_EQ(s.options.ThemeName, "REDBONE");
}

}  // namespace
}  // namespace quilltag::testing
