// A caller's posting (WallStore::Post) as the door makes it, on a wall that is not shared: the
// lock, the wall's history, the log note, the wall replaced, the log appended. Real files in a
// temporary folder on the machine's disk (every flush the posting makes is paid), real clock;
// wall-clock time. The history holds no line at first, then its full bound.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/linux/linux_clock.h"
#include "store/history.h"
#include "store/wall_store.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

// The wall as the door opens it, logging; problems are not the bench's business.
struct Door : StoreReport {
  LinuxClock clock;
  WallStore store{StoreFolder{}, 0, clock, *this};
  void Say(const std::string&, std::string_view) override {}
};

// A fresh door folder under the current one (the build folder: on the disk, not a tmpfs), removed
// at the end.
class PostFolder {
 public:
  PostFolder() {
    std::string pattern = (fs::current_path() / "quilltag-post-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    home_ = fs::current_path();
    fs::current_path(path_);
  }
  ~PostFolder() {
    fs::current_path(home_);
    fs::remove_all(path_);
  }

 private:
  fs::path path_;
  fs::path home_;
};

void BM_CallerPosting(benchmark::State& state) {
  PostFolder folder;
  Door door;
  const auto before = static_cast<int64_t>(state.range(0));
  for (int64_t k = 0; k < before; ++k) {
    door.store.Post({"Sig" + std::to_string(k % 100), "Line " + std::to_string(k), "Caller", 0});
  }
  int64_t k = before;
  for (auto _ : state) {
    PostResult result =
        door.store.Post({"Bench", "Posting number " + std::to_string(k++), "Rita Quill", 0});
    if (!result.posted) state.SkipWithError("the posting was refused");
  }
}
BENCHMARK(BM_CallerPosting)
    ->Arg(0)
    ->Arg(static_cast<int64_t>(kHistoryLimit))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilltag

BENCHMARK_MAIN();
