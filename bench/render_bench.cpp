// PrintColor + AnsiToScreen over the ANSI art corpus, against libvterm taking the same art (as
// UTF-8) into its screen. Throughput is counted in bytes of the art as the door sends it.

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/keyboard.h"
#include "platform/serial_kit.h"
#include "platform/testing/ansi_corpus.h"
#include "session/session.h"
#include "session/timer.h"
#include "term/output.h"
#include "term/status_line.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

// Which corpus was found and every art file of it, each up to its Ctrl-Z, one after the other.
struct Corpus {
  std::string name;
  std::string art;
};

const Corpus& ArtCorpus() {
  static const Corpus corpus = [] {
    testing::AnsiCorpus found = testing::FindAnsiCorpus(QUILLTAG_SOURCE_DIR);
    Corpus all{found.name + ", " + std::to_string(found.files.size()) + " files", ""};
    for (const fs::path& file : found.files) {
      std::ifstream in(file, std::ios::binary);
      std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      all.art += bytes.substr(0, bytes.find('\x1a'));
    }
    return all;
  }();
  return corpus;
}

// Skips the benchmark, saying why, when there is no art: the report then names the missing row.
const std::string* ArtOrSkip(benchmark::State& state) {
  const Corpus& corpus = ArtCorpus();
  if (corpus.art.empty()) {
    state.SkipWithError(("no ANSI art: " + corpus.name).c_str());
    return nullptr;
  }
  state.SetLabel(corpus.name);
  return &corpus.art;
}

// Unicode of the code page 437 bytes 128-255; bytes below 128 are ASCII and the controls.
constexpr std::array<char16_t, 128> kCp437High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0};

std::string Cp437ToUtf8(const std::string& bytes) {
  std::string utf8;
  utf8.reserve(bytes.size() * 2);
  for (char ch : bytes) {
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 128) {
      utf8 += ch;
      continue;
    }
    char16_t u = kCp437High[c - 128];
    if (u < 0x800) {
      utf8 += static_cast<char>(0xC0 | (u >> 6));
    } else {
      utf8 += static_cast<char>(0xE0 | (u >> 12));
      utf8 += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
    }
    utf8 += static_cast<char>(0x80 | (u & 0x3F));
  }
  return utf8;
}

// A real session's clock, reading the coarse monotonic clock. Poll points read its tick flag,
// which only rings after a wait; rendering never waits, so the flag stays down here as it does
// between two waits of a session.
class MonotonicClock : public Clock {
 public:
  double SecondsSinceMidnight() override { return 0; }
  double MonotonicSeconds() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
  }
  std::string DateText() override { return "01-01-2000"; }
  std::string TimeText() override { return "00:00:00"; }
  void WaitForInput(double) override {}
  void Sleep(double) override {}
};

// A connected caller's link: the carrier is a flag the link keeps up to date itself, and
// sending costs nothing here.
class ConnectedLink : public LocalSerialKit {
 public:
  int SerialCarrierLost() override { return carrierLost_; }

 private:
  int carrierLost_ = 0;
};

void BM_PrintColorToLocalScreen(benchmark::State& state) {
  const std::string* art = ArtOrSkip(state);
  if (art == nullptr) return;
  const std::string& corpus = *art;
  MonotonicClock clock;
  NoKeyboard keyboard;
  ConnectedLink link;
  Session s(clock, keyboard, link);
  s.caller.CommPort = 1;
  s.caller.MinutesLeft = 1000000;
  s.local.StatusOn = 1;
  s.timer.handler = TimeTick;
  InstallTimer(s.timer, s.clock);
  TimerOn(s.timer, s.clock);
  for (auto _ : state) {
    PrintColor(s.output, corpus);
    benchmark::DoNotOptimize(s.local.screen.Generation());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(corpus.size()));
}
BENCHMARK(BM_PrintColorToLocalScreen)->Unit(benchmark::kMillisecond);

void BM_LibvtermScreen(benchmark::State& state) {
  const std::string* art = ArtOrSkip(state);
  if (art == nullptr) return;
  const std::string& corpus = *art;
  std::string utf8 = Cp437ToUtf8(corpus);
  VTerm* vt = vterm_new(25, 80);
  vterm_set_utf8(vt, 1);
  vterm_output_set_callback(
      vt, [](const char*, size_t, void*) {}, nullptr);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  for (auto _ : state) {
    vterm_input_write(vt, utf8.data(), utf8.size());
    vterm_screen_flush_damage(screen);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(corpus.size()));
  state.counters["utf8_bytes_per_art_byte"] =
      static_cast<double>(utf8.size()) / static_cast<double>(corpus.size());
  vterm_free(vt);
}
BENCHMARK(BM_LibvtermScreen)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quilltag

BENCHMARK_MAIN();
