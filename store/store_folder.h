#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// The door folder a wall's files live in. Files are named in messages as they are in the folder
// ("QTECHO.DAT"); they are opened through In, which leaves a name in the current folder as it is.
struct StoreFolder {
  std::string path = ".";

  std::string In(std::string_view name) const {
    if (path.empty() || path == "." || (!name.empty() && name.front() == '/')) {
      return std::string(name);
    }
    return path + (path.back() == '/' ? "" : "/") + std::string(name);
  }
};

}  // namespace quilltag
