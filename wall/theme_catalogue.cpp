#include "wall/theme_catalogue.h"

#include <array>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/numeric.h"
#include "platform/process_facts.h"
#include "wall/item_reader.h"

namespace quilltag {
namespace {

constexpr const char* kCatalogue = "QTW.DAT";
constexpr const char* kDefaultCatalogue =
    "0 SEAFLOOR\r\n"
    "1 BRICKWAL\r\n"
    "2 QUILLTAG\r\n"
    "3 REDBONE\r\n";

}  // namespace

bool UsableThemeName(std::string_view name) {
  return !name.empty() && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

void MakeSureCatalogueExists() {
  // Without waiting: a FIFO of that name opens at once here, and its read below then fails.
  if (OpenFile::Open(kCatalogue, {}).IsOpen()) return;
  // Two nodes starting together may both write it; each uses a temporary name of its own.
  std::string temp = std::string(kCatalogue) + "." + std::to_string(CurrentProcessId()) + ".tmp";
  ReplaceFile(kCatalogue, temp, kDefaultCatalogue);
}

std::optional<std::vector<CatalogueTheme>> ReadCatalogue() {
  std::string content;
  if (!ReadWholeFile(kCatalogue, content)) return std::nullopt;
  return ParseCatalogue(content);
}

std::string_view DefaultCatalogue() {
  return kDefaultCatalogue;
}

std::vector<CatalogueTheme> ParseCatalogue(std::string_view content) {
  std::vector<CatalogueTheme> themes;
  ItemReader items(content);
  std::string item;
  while (items.Next(item)) {
    CatalogueTheme theme;
    // Three characters cannot overflow: "999" is the largest value they can hold.
    theme.number = ToInt16(NumericValue(std::string_view(item).substr(0, 3)));
    size_t blank = item.find(' ');
    theme.name = TrimBlanks(blank == std::string::npos ? item : item.substr(blank + 1));
    theme.usable = UsableThemeName(theme.name);
    themes.push_back(std::move(theme));
  }
  return themes;
}

std::optional<ThemeLayout> ReadLayout(const std::string& themeName) {
  std::string content;
  if (!ReadWholeFile(themeName + ".POS", content)) return std::nullopt;
  ItemReader items(content);
  std::array<int16_t, 10> values{};
  std::string item;
  for (int16_t& value : values) {
    if (!items.Next(item)) return std::nullopt;
    try {
      value = ToInt16(NumericValue(item));
    } catch (const DoorFailure&) {
      return std::nullopt;
    }
  }
  ThemeLayout layout;
  layout.SigColumn = values[0];
  layout.SigTopRow = values[1];
  layout.TextColumn = values[2];
  layout.TextTopRow = values[3];
  layout.KeyColumn = values[4];
  layout.KeyRow = values[5];
  layout.MessageColumn = values[6];
  layout.MessageRow = values[7];
  layout.SigColor = values[8];
  layout.TextColor = values[9];
  return layout;
}

}  // namespace quilltag
