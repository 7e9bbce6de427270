// Taking an echo area's messages into the shared wall (TakeNetworkPostings) as the door does, on
// areas of 1,000 and 100,000 messages of another board:
// - the first take-in ever (no QTECHO.DAT): the area listed once, its newest messages read,
//   checked, remembered and merged by posting time, the wall and the record written under the
//   lock; with it the peak resident size of the process during that take-in (VmHWM, reset just
//   before through /proc/self/clear_refs);
// - a session's start-up once the area has been taken in, with one new message since: the next
//   number tried, that message taken;
// - the look before every redraw with nothing new.
// Real files in a temporary folder, real clock; wall-clock time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "platform/linux/linux_clock.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_import.h"
#include "store/echo/message_area.h"
#include "store/echo/moderation_file.h"
#include "store/echo/stored_message.h"
#include "store/wall_store.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

// Message k of the other board; a later arrival is dated after every message of the area.
std::string NetworkMessage(int k, bool later) {
  StoredMessage m;
  m.from = "Caller " + std::to_string(k % 97);
  m.to = "All";
  m.subject = "QuillTag wall";
  m.date =
      later
          ? MessageDate(CivilTime{2026, 1, 1 + k / 86400 % 28, k / 3600 % 24, k / 60 % 60, k % 60})
          : MessageDate(CivilTime{2025, 1 + k / 60000 % 12, 1 + (k / 24) % 25, k % 24, k % 60, 0});
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08x", k + 1);
  m.body = std::string("\x01MSGID: 2:1/2 ") + serial + "\r\x01PID: QuillTag 1.0b\r" + "`4Line " +
           std::to_string(k) + " `7of the network wall, with colour\r\r" +
           "--- QuillTag 1.0b\r * Origin: Other board (2:1/2)\rSEEN-BY: 1/1 2\r";
  return EncodeStoredMessage(m);
}

// A door folder whose wall 0 is shared, with count messages of board 2:1/2 in its area. Made once
// for each count and kept for every benchmark that uses that count.
class EchoFolder {
 public:
  explicit EchoFolder(int count) : next_(count) {
    std::string pattern = (fs::temp_directory_path() / "quilltag-echo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    fs::create_directory(path_ / "area");
    // One board sends every message: its daily cap is lifted, since the reading is measured.
    std::ofstream(path_ / kEchoConfigName)
        << "AREA area\nADDRESS 2:1/1\nORIGIN Bench\nWALL 0\nDAILYCAP 9999\n";
    for (int k = 0; k < count; ++k) {
      std::ofstream(path_ / MessagePath("area", 2 + k), std::ios::binary)
          << NetworkMessage(k, false);
    }
  }
  ~EchoFolder() { fs::remove_all(path_); }

  static EchoFolder& Of(int count) {
    static std::map<int, std::unique_ptr<EchoFolder>> folders;
    auto& folder = folders[count];
    if (!folder) folder = std::make_unique<EchoFolder>(count);
    fs::current_path(folder->path_);
    return *folder;
  }

  // The door as it was before it first took the area in.
  void Reset() {
    fs::remove(kEchoRecordName);
    fs::remove(kDailyCountsName);
    fs::remove("Wall.0");
  }
  // One more message of the other board, as a tosser stores it.
  void Arrive() {
    std::ofstream(MessagePath("area", 2 + next_), std::ios::binary) << NetworkMessage(next_, true);
    ++next_;
  }

 private:
  fs::path path_;
  int next_;
};

// The wall as the door opens it, without the log; problems are not the bench's business.
struct Door : StoreReport {
  LinuxClock clock;
  WallStore store{StoreFolder{}, 0, clock, *this};
  Door() { store.SetLogging(false); }
  void Say(const std::string&, std::string_view) override {}
};

// The process's peak resident size in kB since the last reset.
double PeakKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6));
  }
  return 0;
}

void ResetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

void BM_FirstTakeIn(benchmark::State& state) {
  EchoFolder& folder = EchoFolder::Of(static_cast<int>(state.range(0)));
  Door door;
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.Reset();
    ResetPeak();
    state.ResumeTiming();
    if (!door.store.TakeNetworkPostings().changed) {
      state.SkipWithError("nothing was taken");
      break;
    }
    state.PauseTiming();
    peak = std::max(peak, PeakKb());
    state.ResumeTiming();
  }
  state.counters["peak_kb"] = peak;
}
BENCHMARK(BM_FirstTakeIn)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StartUpWithOneNewMessage(benchmark::State& state) {
  EchoFolder& folder = EchoFolder::Of(static_cast<int>(state.range(0)));
  Door door;
  folder.Reset();
  door.store.TakeNetworkPostings();
  double peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    folder.Arrive();
    ResetPeak();
    state.ResumeTiming();
    if (!door.store.TakeNetworkPostings().changed) {
      state.SkipWithError("nothing was taken");
      break;
    }
    state.PauseTiming();
    peak = std::max(peak, PeakKb());
    state.ResumeTiming();
  }
  state.counters["peak_kb"] = peak;
}
BENCHMARK(BM_StartUpWithOneNewMessage)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_LookBeforeRedrawNothingNew(benchmark::State& state) {
  EchoFolder& folder = EchoFolder::Of(static_cast<int>(state.range(0)));
  Door door;
  folder.Reset();
  // An area quiet for a while, as between tosses: a stamp read within a tick of the file
  // system's clock after a change is not trusted, and the look then tries the next numbers.
  fs::last_write_time("area", fs::file_time_type::clock::now() - std::chrono::seconds(10));
  door.store.TakeNetworkPostings();
  for (auto _ : state) {
    if (door.store.TakeNetworkPostings().changed) {
      state.SkipWithError("the wall changed");
      break;
    }
  }
}
BENCHMARK(BM_LookBeforeRedrawNothingNew)
    ->Arg(1000)
    ->Arg(100000)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
}  // namespace quilltag

BENCHMARK_MAIN();
