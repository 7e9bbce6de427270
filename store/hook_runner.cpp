#include "store/hook_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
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

class Watcher {
 public:
  Watcher(const HookConfig& hook, Clock& clock, StoreReport& report, const std::string& what)
      : hook_(hook),
        clock_(clock),
        report_(report),
        what_(what),
        deadline_(clock.MonotonicSeconds() + hook.timeoutSeconds) {}

  void Run(const std::string& json) {
    int input[2];
    if (::pipe2(input, O_CLOEXEC) != 0) return Say(std::string("no pipe: ") + std::strerror(errno));
    pid_t pid = 0;
    int error = hook_.command.empty() ? ENOENT : FindProgram(hook_.command.front());
    if (error == 0) error = Spawn(input[0], pid);
    ::close(input[0]);
    if (error != 0) {
      ::close(input[1]);
      return Say(std::string("could not be started: ") + std::strerror(error));
    }
    bool inTime = Feed(input[1], json);
    ::close(input[1]);
    int status = 0;
    if (inTime) inTime = WaitForEnd(pid, status);
    if (!inTime) {
      ::kill(-pid, SIGKILL);
      ::kill(pid, SIGKILL);
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
      return Say("did not finish within " + std::to_string(hook_.timeoutSeconds) +
                 " s and was killed");
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      Say("exited with status " + std::to_string(WEXITSTATUS(status)));
    } else if (WIFSIGNALED(status)) {
      Say("was ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
          ::strsignal(WTERMSIG(status)) + ")");
    }
  }

 private:
  void Say(const std::string& what) {
    report_.Say("hook " + std::to_string(::getpid()),
                "hook " + hook_.command.front() + " for " + what_ + ": " + what);
  }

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

  // Waits for the program to end; false when the time ran out first.
  bool WaitForEnd(pid_t pid, int& status) {
    int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    bool ended = false;
    for (;;) {
      pid_t done = ::waitpid(pid, &status, WNOHANG);
      if (done == pid || (done < 0 && errno != EINTR)) {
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
  StoreReport& report_;
  const std::string& what_;
  double deadline_;
};

}  // namespace

void StartHook(const HookConfig& hook, const std::string& json, Clock& clock, StoreReport& report,
               const std::string& what) {
  if (hook.command.empty()) return;
  pid_t first = ::fork();
  if (first < 0) {
    report.Say("hook fork", "hook " + hook.command.front() + " for " + what +
                                ": could not be started: " + std::strerror(errno));
    return;
  }
  if (first == 0) {
    // The go-between: it leaves the watcher to init and ends at once, so the door reaps it now
    // and is never left a child.
    pid_t watcher = ::fork();
    if (watcher == 0) {
      try {
        LeaveTheDoor();
        Watcher(hook, clock, report, what).Run(json);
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
    report.Say("hook fork", "hook " + hook.command.front() + " for " + what +
                                ": could not be started: no process for its watcher");
  }
}

}  // namespace quilltag
