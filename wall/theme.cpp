#include "wall/theme.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/numeric.h"
#include "session/error_trap.h"
#include "wall/theme_catalogue.h"

namespace quilltag {

namespace {

// A fraction from 0 up to but not including 1.
double RandomFraction(std::mt19937& random) {
  return static_cast<double>(random()) / 4294967296.0;
}

std::optional<std::string> FindThemeName(int themeNumber) {
  std::optional<std::vector<CatalogueTheme>> themes = ReadCatalogue();
  if (!themes) return std::nullopt;
  for (const CatalogueTheme& theme : *themes) {
    if (theme.number == themeNumber && theme.usable) return theme.name;
  }
  return std::nullopt;
}

}  // namespace

void LoadTheme(Session& s) {
  double seconds = s.clock.SecondsSinceMidnight();
  s.random.seed(static_cast<uint32_t>(static_cast<int32_t>(-std::lround(seconds * 100.0))));
  s.options.ThemeName = "SEAFLOOR";
  if (s.options.ThemeRange > 0) {
    s.options.ThemeNumber =
        static_cast<int16_t>(RandomFraction(s.random) * (s.options.ThemeRange + 1));
  }
  // Re-creating the catalogue is the one step of the theme that ends in the error trap.
  RunTrapped(s, [] { MakeSureCatalogueExists(); });

  std::optional<std::string> name = FindThemeName(s.options.ThemeNumber);
  std::optional<ThemeLayout> layout;
  if (name) layout = ReadLayout(*name);
  if (name && layout) {
    s.options.ThemeName = *name;
    s.Layout = *layout;
  } else {
    s.options.ThemeName = "QUILLTAG";
    s.Layout = ThemeLayout{};
  }
}

}  // namespace quilltag
