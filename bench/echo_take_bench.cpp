// Taking an echo area's new messages into the shared wall (TakeNetworkPostings) as the door does
// at start-up: 1,000 new messages from another board, each read, checked, remembered by MSGID and
// merged by posting time, the wall and the record written under the lock. Also the cost the door
// pays before every redraw once they are taken: the same area with nothing new in it. Real files
// in a temporary folder, real clock; wall-clock time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/keyboard.h"
#include "platform/linux/linux_clock.h"
#include "platform/serial_kit.h"
#include "session/session.h"
#include "wall/echo/echo_config.h"
#include "wall/echo/echo_import.h"
#include "wall/echo/message_area.h"
#include "wall/echo/stored_message.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

// A door folder whose wall 0 is shared, with count messages of board 2:1/2 in its area.
class EchoFolder {
 public:
  explicit EchoFolder(int count) {
    std::string pattern = (fs::temp_directory_path() / "quilltag-echo-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
    saved_ = fs::current_path();
    fs::current_path(path_);
    fs::create_directory("area");
    std::ofstream(kEchoConfigName) << "AREA area\nADDRESS 2:1/1\nORIGIN Bench\nWALL 0\n";
    for (int k = 0; k < count; ++k) {
      StoredMessage m;
      m.from = "Caller " + std::to_string(k % 97);
      m.to = "All";
      m.subject = "QuillTag wall";
      m.date = MessageDate(CivilTime{2025, 1 + k / 600, 1 + (k / 24) % 25, k % 24, k % 60, 0});
      char serial[16];
      std::snprintf(serial, sizeof serial, "%08x", k + 1);
      m.body = std::string("\x01MSGID: 2:1/2 ") + serial + "\r\x01PID: QuillTag 1.0b\r" +
               "`4Line " + std::to_string(k) + " `7of the network wall, with colour\r\r" +
               "--- QuillTag 1.0b\r * Origin: Other board (2:1/2)\rSEEN-BY: 1/1 2\r";
      std::ofstream(MessagePath("area", 2 + k), std::ios::binary) << EncodeStoredMessage(m);
    }
  }
  ~EchoFolder() {
    fs::current_path(saved_);
    fs::remove_all(path_);
  }
  // The door as it was before it first took the area in.
  void Reset() {
    fs::remove(kEchoRecordName);
    fs::remove("Wall.0");
  }

 private:
  fs::path path_;
  fs::path saved_;
};

struct Door {
  LinuxClock clock;
  NoKeyboard keyboard;
  LocalSerialKit link;
  Session session{clock, keyboard, link};
  Door() { session.options.NoLog = 1; }
};

void BM_TakeNewMessagesAtStartUp(benchmark::State& state) {
  EchoFolder folder(static_cast<int>(state.range(0)));
  Door door;
  for (auto _ : state) {
    state.PauseTiming();
    folder.Reset();
    state.ResumeTiming();
    if (!TakeNetworkPostings(door.session)) state.SkipWithError("nothing was taken");
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TakeNewMessagesAtStartUp)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LookBeforeRedrawNothingNew(benchmark::State& state) {
  EchoFolder folder(static_cast<int>(state.range(0)));
  Door door;
  TakeNetworkPostings(door.session);
  for (auto _ : state) {
    if (TakeNetworkPostings(door.session)) state.SkipWithError("the wall changed");
  }
}
BENCHMARK(BM_LookBeforeRedrawNothingNew)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
}  // namespace quilltag

BENCHMARK_MAIN();
