#include "store/hook_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bounded_file.h"
#include "platform/file_io.h"
#include "store/hook_json.h"
#include "store/hook_queue.h"

extern char** environ;

namespace quilltag {
namespace {

// A wait for the program is cut into slices of at most this many milliseconds, so that the
// time-out is met on the clock's own seconds.
constexpr double kSliceMs = 250;

// The watcher's own set-up: a session of its own (a hang-up of the door's terminal or a signal to
// its process group does not reach it), the default signal handling except that a program that
// stops reading its input early does not end the watcher, and nothing of the door's open: its
// standard descriptors go nowhere and every other one is closed.
void LeaveTheDoor() {
  ::setsid();
  for (int signal = 1; signal < NSIG; ++signal) {
    if (signal != SIGKILL && signal != SIGSTOP) ::signal(signal, SIG_DFL);
  }
  ::signal(SIGPIPE, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  int null = ::open("/dev/null", O_RDWR);
  if (null >= 0) {
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
  }
#ifdef SYS_close_range
  if (::syscall(SYS_close_range, 3U, ~0U, 0U) == 0) return;
#endif
  long most = ::sysconf(_SC_OPEN_MAX);
  for (long fd = 3; fd < (most > 0 ? most : 1024); ++fd) ::close(static_cast<int>(fd));
}

// One run of the program: started, fed, waited for and ended with its process group.
class ProgramRun {
 public:
  ProgramRun(const HookConfig& hook, Clock& clock)
      : hook_(hook), clock_(clock), deadline_(clock.MonotonicSeconds() + hook.timeoutSeconds) {}

  // What went wrong, in the diagnostic's words; empty when the program ended with status 0.
  std::string Run(const std::string& json) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return std::string("no pipe: ") + std::strerror(errno);
    pid_t pid = 0;
    int error = hook_.command.empty() ? ENOENT : FindProgram(hook_.command.front());
    if (error == 0) error = Spawn(input[0], pid);
    ::close(input[0]);
    if (error != 0) {
      ::close(input[1]);
      return std::string("could not be started: ") + std::strerror(error);
    }
    bool inTime = Feed(input[1], json);
    ::close(input[1]);
    if (inTime) inTime = WaitForEnd(pid);
    // The program has ended but is not reaped yet, so its number still names its process group:
    // whatever it left running there goes with it. Past the time, the program goes too.
    ::kill(-pid, SIGKILL);
    if (!inTime) ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!inTime) {
      return "did not finish within " + std::to_string(hook_.timeoutSeconds) + " s and was killed";
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      return "exited with status " + std::to_string(WEXITSTATUS(status));
    }
    if (WIFSIGNALED(status)) {
      return "was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
             ::strsignal(WTERMSIG(status)) + ")";
    }
    return "";
  }

 private:
  // Milliseconds to wait now: a slice, or what is left of the time.
  int SliceMs() const {
    double left = deadline_ - clock_.MonotonicSeconds();
    if (left <= 0) return 0;
    return static_cast<int>(std::ceil(std::min(left * 1000.0, kSliceMs)));
  }
  bool TimeLeft() const { return clock_.MonotonicSeconds() < deadline_; }

  // 0 when the program can be run as the spawn looks for it (a name with a slash as it stands,
  // else along PATH), else why not. Looked for first, because a spawn does not always report a
  // failed start (where the child runs as a copy of the watcher, as under an emulator, it only
  // ends with status 127).
  static int FindProgram(const std::string& name) {
    auto runnable = [](const std::string& path) {
      struct stat info {};
      if (::stat(path.c_str(), &info) != 0) return errno;
      if (!S_ISREG(info.st_mode)) return EACCES;
      return ::access(path.c_str(), X_OK) == 0 ? 0 : errno;
    };
    if (name.find('/') != std::string::npos) return runnable(name);
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "/bin:/usr/bin";
    int found = ENOENT;
    while (true) {
      size_t colon = folders.find(':');
      std::string folder(folders.substr(0, colon));
      int error = runnable((folder.empty() ? std::string(".") : folder) + "/" + name);
      if (error == 0) return 0;
      if (error == EACCES) found = EACCES;
      if (colon == std::string_view::npos) return found;
      folders.remove_prefix(colon + 1);
    }
  }

  // Starts the program in a process group of its own, reading the pipe; its output goes where
  // the watcher's does (nowhere). Returns 0 or the reason it could not be started.
  int Spawn(int inputRead, pid_t& pid) {
    std::vector<char*> argv;
    for (const std::string& word : hook_.command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inputRead, STDIN_FILENO);
    posix_spawnattr_init(&attributes);
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
  }

  // Writes the JSON as the program takes it; false when the time ran out first. A program that
  // closes its input without reading it all is no failure of the watcher.
  bool Feed(int fd, const std::string& json) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    size_t sent = 0;
    while (sent < json.size()) {
      ssize_t n = ::write(fd, json.data() + sent, json.size() - sent);
      if (n > 0) {
        sent += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return true;  // EPIPE: the program reads no more
      if (!TimeLeft()) return false;
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, SliceMs());
    }
    return true;
  }

  // Waits for the program to end, leaving it to be reaped; false when the time ran out first.
  bool WaitForEnd(pid_t pid) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    for (;;) {
      siginfo_t info{};
      int done = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
      if ((done == 0 && info.si_pid == pid) || (done < 0 && errno != EINTR)) {
        ended = true;
        break;
      }
      if (!TimeLeft()) break;
      if (pidfd >= 0) {
        pollfd exited{pidfd, POLLIN, 0};
        ::poll(&exited, 1, SliceMs());
      } else {
        ::poll(nullptr, 0, std::min(SliceMs(), 20));
      }
    }
    if (pidfd >= 0) ::close(pidfd);
    return ended;
  }

  const HookConfig& hook_;
  Clock& clock_;
  double deadline_;
};

// The hour's count of failures named, kept in QTHOOK.RUN (which the watcher holds locked), so
// that the bound holds across watchers, sessions and the sysop's tool.
class FailureBound {
 public:
  FailureBound(int fd, Clock& clock, StoreReport& report)
      : fd_(fd), clock_(clock), report_(report) {
    char text[96];
    ssize_t got = ::pread(fd_, text, sizeof text, 0);
    count_ = ReadHookFailureCount(std::string_view(text, got > 0 ? static_cast<size_t>(got) : 0));
  }

  void Failed(const std::string& line) {
    int64_t now = Now();
    if (HourOver(now)) BeginHour(now);
    if (count_.named >= kHookFailuresNamedAnHour) {
      ++count_.counted;
      return;
    }
    ++count_.named;
    std::string said = line;
    if (count_.named == kHookFailuresNamedAnHour) {
      said += " (the hook's further failures until " + IsoUtcTime(count_.periodStart + kHour) +
              " are counted and said in one line)";
    }
    Say(said);
  }

  // Says the count of an hour that is over, and keeps the count for the next watcher.
  void Close() {
    int64_t now = Now();
    if (HourOver(now) && count_.counted > 0) BeginHour(now);
    std::string text = HookFailureCountText(count_);
    if (::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())) {
      if (::ftruncate(fd_, static_cast<off_t>(text.size())) != 0) return;
    }
  }

 private:
  static constexpr int64_t kHour = 3600;

  int64_t Now() { return static_cast<int64_t>(clock_.EpochSeconds()); }
  // A clock set back ends the hour too.
  bool HourOver(int64_t now) const {
    return now < count_.periodStart || now >= count_.periodStart + kHour;
  }

  void BeginHour(int64_t now) {
    if (count_.counted > 0) {
      Say("hook: " + std::to_string(count_.counted) + " more failures of the hook from " +
          IsoUtcTime(count_.periodStart) + " to " + IsoUtcTime(count_.periodStart + kHour) +
          ", not named one by one (at most " + std::to_string(kHookFailuresNamedAnHour) +
          " an hour are)");
    }
    count_ = {now, 0, 0};
  }

  void Say(const std::string& text) {
    report_.Say("hook " + std::to_string(::getpid()) + " " + std::to_string(++said_), text);
  }

  int fd_;
  Clock& clock_;
  StoreReport& report_;
  HookFailureCount count_;
  int said_ = 0;
};

// The one watcher of a folder's queue at a time.
class QueueWatcher {
 public:
  QueueWatcher(const HookConfig& hook, const StoreFolder& folder, Clock& clock, StoreReport& report)
      : hook_(hook), folder_(folder), clock_(clock), report_(report) {}

  void Run() {
    // A watcher that let go of the queue looks once more: runs queued while it was letting go were
    // left to it by a watcher that found the queue still held.
    do {
      std::string problem;
      const std::string path = folder_.In(kHookWatcherName);
      FileHandle lock =
          TryOpenRegularFile(path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644, problem);
      try {
        if (lock.IsOpen()) GiveFolderOwner(lock.Get(), path);
      } catch (const std::exception&) {
        // The file stays the tool's: the watcher runs the queue all the same.
      }
      if (!lock.IsOpen()) {
        return report_.Say("hook watcher", "hook: " + std::string(kHookWatcherName) + ": " +
                                               problem + ": the queued lines wait");
      }
      if (::flock(lock.Get(), LOCK_EX | LOCK_NB) != 0) return;  // the queue is another's to run
      FailureBound failures(lock.Get(), clock_, report_);
      try {
        for (std::vector<HookRun> runs = TakeWaitingHookRuns(folder_); !runs.empty();
             runs = TakeWaitingHookRuns(folder_)) {
          for (const HookRun& run : runs) {
            std::string failure = ProgramRun(hook_, clock_).Run(run.json);
            if (!failure.empty()) {
              failures.Failed("hook " + hook_.command.front() + " for " + run.what + ": " +
                              failure);
            }
          }
        }
      } catch (const std::exception& failure) {
        report_.Say("hook queue", std::string("hook: ") + failure.what());
        failures.Close();
        return;
      }
      failures.Close();
    } while (HookRunsWait(folder_));
  }

 private:
  const HookConfig& hook_;
  const StoreFolder& folder_;
  Clock& clock_;
  StoreReport& report_;
};

}  // namespace

void StartHookWatcher(const HookConfig& hook, const StoreFolder& folder, Clock& clock,
                      StoreReport& report) {
  if (hook.command.empty()) return;
  pid_t first = ::fork();
  if (first < 0) {
    report.Say("hook fork",
               "hook " + hook.command.front() + ": could not be started: " + std::strerror(errno));
    return;
  }
  if (first == 0) {
    // The go-between: it leaves the watcher to init and ends at once, so the door reaps it now
    // and is never left a child.
    pid_t watcher = ::fork();
    if (watcher == 0) {
      try {
        LeaveTheDoor();
        QueueWatcher(hook, folder, clock, report).Run();
      } catch (...) {
      }
      ::_exit(0);
    }
    ::_exit(watcher < 0 ? 1 : 0);
  }
  int status = 0;
  while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report.Say("hook fork", "hook " + hook.command.front() +
                                ": could not be started: no process for its watcher");
  }
}

}  // namespace quilltag
