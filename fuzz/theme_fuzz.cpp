// LoadTheme with arbitrary catalogue (QTW.DAT) and layout (.POS) files, then the wall drawn with
// what it chose. The input's first byte picks the theme number (low 3 bits), a random pick (bit
// 3) and a missing catalogue (bit 4); the catalogue follows, a backslash and a line end, then the
// layout file, which is written for every theme the catalogue names.
#include <fuzzer/FuzzedDataProvider.h>

#include <filesystem>
#include <string>

#include "door/testing/test_session.h"
#include "fuzz/fuzz_support.h"
#include "platform/file_io.h"
#include "platform/numeric.h"
#include "wall/item_reader.h"
#include "wall/theme.h"

using namespace quilltag;

namespace {

bool Writable(const std::string& name) {
  return !name.empty() && name.size() <= 200 && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

bool SameLayout(const ThemeLayout& a, const ThemeLayout& b) {
  return a.SigColumn == b.SigColumn && a.SigTopRow == b.SigTopRow && a.TextColumn == b.TextColumn &&
         a.TextTopRow == b.TextTopRow && a.KeyColumn == b.KeyColumn && a.KeyRow == b.KeyRow &&
         a.MessageColumn == b.MessageColumn && a.MessageRow == b.MessageRow &&
         a.SigColor == b.SigColor && a.TextColor == b.TextColor;
}

// The first ten values of a layout file; false when it holds fewer or one does not fit.
bool ReadValues(const std::string& content, ThemeLayout& layout) {
  int16_t* fields[] = {&layout.SigColumn,     &layout.SigTopRow,  &layout.TextColumn,
                       &layout.TextTopRow,    &layout.KeyColumn,  &layout.KeyRow,
                       &layout.MessageColumn, &layout.MessageRow, &layout.SigColor,
                       &layout.TextColor};
  ItemReader items(content);
  std::string item;
  for (int16_t* field : fields) {
    if (!items.Next(item)) return false;
    double value = RoundHalfEven(NumericValue(item));
    if (!(value >= -32768 && value <= 32767)) return false;
    *field = static_cast<int16_t>(value);
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  FuzzedDataProvider input(data + 1, size - 1);
  const std::string catalogue = input.ConsumeRandomLengthString(4096);
  const std::string layoutFile = input.ConsumeRemainingBytesAsString();

  fuzz::InPrivateFolder folder;
  const bool catalogueMissing = (flags & 16) != 0;
  if (!catalogueMissing) fuzz::WriteFile("QTW.DAT", catalogue);
  // Every name the catalogue could give gets the layout file and an empty backdrop.
  ItemReader items(catalogueMissing ? std::string_view() : std::string_view(catalogue));
  std::string item;
  for (int files = 0; files < 16 && items.Next(item);) {
    size_t blank = item.find(' ');
    std::string name = TrimBlanks(blank == std::string::npos ? item : item.substr(blank + 1));
    if (!Writable(name) || std::filesystem::exists(name + ".POS")) continue;
    fuzz::WriteFile(name + ".POS", layoutFile);
    fuzz::WriteFile(name + ".ANS", "");
    ++files;
  }
  fuzz::WriteFile("QUILLTAG.ANS", "");
  if (catalogueMissing) {
    fuzz::WriteFile("SEAFLOOR.POS", layoutFile);
    fuzz::WriteFile("SEAFLOOR.ANS", "");
  }

  testing::TestDoor door;
  door.Connect();
  Session& s = door.session;
  s.options.ThemeNumber = static_cast<int16_t>(flags & 7);
  s.options.ThemeRange = (flags & 8) != 0 ? 3 : 0;
  LoadTheme(s);

  fuzz::Expect(!s.options.ThemeName.empty(), "a theme is chosen");
  fuzz::Expect(s.options.ThemeName.find('/') == std::string::npos,
               "the theme name stays in the folder");
  fuzz::Expect(s.options.ThemeName.find('\0') == std::string::npos,
               "the theme name holds no zero byte");
  std::string content;
  fuzz::Expect(ReadWholeFile("QTW.DAT", content), "the catalogue exists afterwards");
  if (!catalogueMissing) fuzz::Expect(content == catalogue, "an existing catalogue is kept");
  ThemeLayout read;
  bool readable = ReadValues(layoutFile, read);
  fuzz::Expect(SameLayout(s.Layout, ThemeLayout{}) || (readable && SameLayout(s.Layout, read)),
               "the layout is the one read or the default");
  if (s.options.ThemeName != "QUILLTAG") {
    fuzz::Expect(readable && SameLayout(s.Layout, read), "a chosen theme comes with its layout");
    fuzz::Expect(content.find(s.options.ThemeName) != std::string::npos,
                 "the catalogue names the theme");
  }

  // Drawn with whatever layout was read: off-screen places and odd colours are the theme's
  // business, the screen stays whole.
  DrawWall(s);
  fuzz::CheckScreen(s);
  return 0;
}
