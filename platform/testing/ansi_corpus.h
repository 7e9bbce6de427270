#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quilltag::testing {

// ANSI art to compare the local screen with and to measure rendering on.
struct AnsiCorpus {
  std::string name;  // which corpus, for the test's and the benchmark's reports
  std::filesystem::path dir;
  std::vector<std::filesystem::path> files;  // every .ans file under dir, sorted
};

// The folder QUILLTAG_ANSI_CORPUS names when it is set; otherwise the larger corpus kept beside
// the project's source folder (../shared/ansi-corpus) when it holds art; otherwise the examples
// Debian's ansilove package installs. No files when none is there.
AnsiCorpus FindAnsiCorpus(const std::filesystem::path& sourceDir);

}  // namespace quilltag::testing
