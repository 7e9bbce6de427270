#include "platform/testing/ansi_corpus.h"

#include <algorithm>
#include <cstdlib>

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDebianExamples = "/usr/share/doc/ansilove/examples";

std::vector<fs::path> ArtFiles(const fs::path& dir) {
  std::vector<fs::path> files;
  std::error_code error;
  for (fs::recursive_directory_iterator it(dir, error), end; !error && it != end;
       it.increment(error)) {
    std::string ext = it->path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return c | 0x20; });
    if (it->is_regular_file() && ext == ".ans") files.push_back(it->path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace

AnsiCorpus FindAnsiCorpus(const fs::path& sourceDir) {
  if (const char* named = std::getenv("QUILLTAG_ANSI_CORPUS")) {
    return {std::string("QUILLTAG_ANSI_CORPUS ") + named, named, ArtFiles(named)};
  }
  fs::path shared = sourceDir / ".." / "shared" / "ansi-corpus";
  std::vector<fs::path> files = ArtFiles(shared);
  if (!files.empty()) return {"the BBS art corpus in ../shared/ansi-corpus", shared, files};
  return {std::string("ansilove's examples in ") + kDebianExamples, kDebianExamples,
          ArtFiles(kDebianExamples)};
}

}  // namespace quilltag::testing
