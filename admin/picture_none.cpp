#include <string>

#include "admin/preview.h"
#include "platform/failure.h"

namespace quilltag::admin {

// The fully static tool of the release archives: Debian has no static libansilove to draw with.
std::string RenderPng(const std::string&) {
  throw DoorFailure(
      "this quilltag-admin draws no PNG pictures (a static build without libansilove); "
      "'preview THEME' without -o draws the theme on the terminal, and the Debian package's "
      "quilltag-admin writes pictures");
}

}  // namespace quilltag::admin
