// One full redraw of the wall (ClearAndStatus + DrawWall, ten full entries, each shipped theme)
// sent through the real Linux link (a telnet socket, mode 2) to a reader that discards it, with
// the sysop's console on (every byte rendered on the local screen) and headless (nothing reads
// the local screen, so nothing is rendered; the console's own terminal output is not included),
// against the same bytes written to the same kind of socket the way cat copies a file: read()
// into a 128 KiB buffer, write() until all is out. Both run in this thread; the times that count
// are this thread's CPU time (user + system), which leaves out the reader and the machine's
// other load. --capture_dir=DIR also writes each theme's redraw bytes to DIR/<THEME>.redraw.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/kept_file_copy.h"
#include "platform/keyboard.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_serial_kit.h"
#include "session/session.h"
#include "session/timer.h"
#include "term/output.h"
#include "term/status_line.h"
#include "wall/theme.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

constexpr int kThemes = 4;  // the shipped catalogue: SEAFLOOR, BRICKWAL, QUILLTAG, REDBONE
std::string g_captureDir;

// A door folder with the shipped themes, made once; the benchmarks run inside it.
void EnterDoorFolder() {
  static bool entered = false;
  if (entered) return;
  entered = true;
  fs::path dir = fs::temp_directory_path() / ("quilltag-bench-" + std::to_string(getpid()));
  fs::create_directories(dir);
  for (const auto& entry : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
    std::string ext = entry.path().extension().string();
    if (ext == ".ANS" || ext == ".POS") fs::copy_file(entry.path(), dir / entry.path().filename());
  }
  fs::current_path(dir);
  // As in a door folder whose themes were put there before the session: a backdrop just written
  // is read from disk at every redraw until it has been left alone for a few seconds.
  std::this_thread::sleep_for(std::chrono::duration<double>(KeptFileCopy::kSettleSeconds + 0.1));
  std::atexit([] {
    std::error_code ignored;
    fs::path here = fs::current_path(ignored);
    fs::current_path(fs::temp_directory_path(), ignored);
    fs::remove_all(here, ignored);
  });
}

// The other end of the caller's socket: reads and throws away (or keeps) until end of file.
class Discarder {
 public:
  explicit Discarder(int fd, bool keep = false) : fd_(fd), keep_(keep) {
    thread_ = std::thread([this] {
      std::vector<char> buffer(1 << 16);
      for (;;) {
        ssize_t n = read(fd_, buffer.data(), buffer.size());
        if (n <= 0) break;
        if (keep_) kept_.append(buffer.data(), static_cast<size_t>(n));
      }
    });
  }
  ~Discarder() { Join(); }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  const std::string& Kept() const { return kept_; }

 private:
  int fd_;
  bool keep_;
  std::string kept_;
  std::thread thread_;
};

struct SocketPair {
  SocketPair() {
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) std::abort();
  }
  ~SocketPair() {
    CloseDoorEnd();
    if (fds[1] >= 0) close(fds[1]);
  }
  void CloseDoorEnd() {
    if (fds[0] >= 0) close(fds[0]);
    fds[0] = -1;
  }
  int fds[2] = {-1, -1};
};

// Stands for the sysop's console: on, or never started (headless).
class BenchWatcher final : public ScreenWatcher {
 public:
  explicit BenchWatcher(bool console) : console_(console) {}
  bool MayShowScreen() const override { return console_; }

 private:
  bool console_;
};

// A session of a caller on a telnet socket, the theme loaded and ten full entries on the wall.
struct RedrawSession {
  RedrawSession(int theme, int socketFd, bool console)
      : watcher(console), s(clock, keyboard, link) {
    EnterDoorFolder();
    s.local.screenWatcher = &watcher;
    s.options.ThemeNumber = static_cast<int16_t>(theme);
    LoadTheme(s);
    // As the Linux platform wires them: a caller who falls behind is waited for in the poll.
    link.SetClock(&clock);
    clock.Watch(&link);
    clock.SetBeforeWait([this] { link.Flush(); });
    int16_t status = 0;
    link.SerialOpen(static_cast<int16_t>(socketFd), status, 8, 0, 1, 38400, 0, 2);
    s.caller.CommPort = static_cast<int16_t>(socketFd);
    s.caller.UserName = "John Smith";
    s.caller.MinutesLeft = 1000000;
    s.local.StatusOn = 1;
    s.timer.handler = TimeTick;
    InstallTimer(s.timer, s.clock);
    TimerOn(s.timer, s.clock);
    link.SerialWatchCarrier(1);
    for (int k = 0; k < 10; ++k) {
      std::string sig = "`";
      sig += "123456789!"[k];
      sig += "Signature" + std::to_string(k) + "`%";
      sig.resize(13, '*');
      std::string text = "`$A full line `!of colour `@codes `7and plain text, number ";
      text += std::to_string(k);
      text += " `0ok";
      text.resize(55, '.');
      s.wall.WallSig[k] = sig;
      s.wall.WallText[k] = text;
    }
  }
  // What the main loop does for a full redraw, then what its next wait does first.
  void Redraw() {
    PollEvents(s);
    SetColor(s.output, 14, 0, 0);
    ClearAndStatus(s.output, s.caller, s.ProgramVersion);
    DrawWall(s.output, s.options, s.Layout, s.wall);
    link.Flush();
  }

  LinuxClock clock;  // the door's own: poll points read its tick flag
  NoKeyboard keyboard;
  LinuxSerialKit link;
  BenchWatcher watcher;
  Session s;
};

// The bytes one redraw puts on the wire.
const std::string& RedrawBytes(int theme) {
  static std::string bytes[kThemes];
  if (bytes[theme].empty()) {
    SocketPair pair;
    Discarder reader(pair.fds[1], /*keep=*/true);
    {
      RedrawSession session(theme, pair.fds[0], /*console=*/true);
      session.Redraw();
      session.link.SerialClose();
    }
    pair.CloseDoorEnd();
    reader.Join();
    bytes[theme] = reader.Kept();
  }
  return bytes[theme];
}

void Redraw(benchmark::State& state, bool console) {
  int theme = static_cast<int>(state.range(0));
  SocketPair pair;
  Discarder reader(pair.fds[1]);
  RedrawSession session(theme, pair.fds[0], console);
  for (auto _ : state) session.Redraw();
  size_t bytes = RedrawBytes(theme).size();
  state.SetLabel(session.s.options.ThemeName);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["wire_bytes"] = static_cast<double>(bytes);
  session.link.SerialClose();
  pair.CloseDoorEnd();
}

void BM_RedrawConsole(benchmark::State& state) {
  Redraw(state, /*console=*/true);
}
BENCHMARK(BM_RedrawConsole)->DenseRange(0, kThemes - 1)->Unit(benchmark::kMicrosecond);

void BM_RedrawHeadless(benchmark::State& state) {
  Redraw(state, /*console=*/false);
}
BENCHMARK(BM_RedrawHeadless)->DenseRange(0, kThemes - 1)->Unit(benchmark::kMicrosecond);

// cat's copy loop over the captured bytes of the same redraw, from a file to the same kind of
// socket.
void BM_CatToSocket(benchmark::State& state) {
  int theme = static_cast<int>(state.range(0));
  const std::string& bytes = RedrawBytes(theme);
  EnterDoorFolder();
  std::string file = "redraw" + std::to_string(theme) + ".bin";
  std::ofstream(file, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  SocketPair pair;
  Discarder reader(pair.fds[1]);
  std::vector<char> buffer(128 * 1024);
  for (auto _ : state) {
    int in = open(file.c_str(), O_RDONLY | O_CLOEXEC);
    for (;;) {
      ssize_t n = read(in, buffer.data(), buffer.size());
      if (n <= 0) break;
      for (ssize_t done = 0; done < n;) {
        ssize_t w = write(pair.fds[0], buffer.data() + done, static_cast<size_t>(n - done));
        if (w <= 0) std::abort();
        done += w;
      }
    }
    close(in);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
  pair.CloseDoorEnd();
}
BENCHMARK(BM_CatToSocket)->DenseRange(0, kThemes - 1)->Unit(benchmark::kMicrosecond);

void WriteCaptures() {
  if (g_captureDir.empty()) return;
  fs::create_directories(g_captureDir);
  for (int theme = 0; theme < kThemes; ++theme) {
    const std::string& bytes = RedrawBytes(theme);
    LinuxClock clock;
    NoKeyboard keyboard;
    LocalSerialKit link;
    Session s(clock, keyboard, link);
    s.options.ThemeNumber = static_cast<int16_t>(theme);
    LoadTheme(s);
    std::ofstream(fs::path(g_captureDir) / (s.options.ThemeName + ".redraw"), std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
}  // namespace quilltag

int main(int argc, char** argv) {
  std::vector<char*> args;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--capture_dir=", 14) == 0) {
      quilltag::g_captureDir = std::filesystem::absolute(argv[i] + 14).string();
    } else {
      args.push_back(argv[i]);
    }
  }
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  quilltag::WriteCaptures();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
