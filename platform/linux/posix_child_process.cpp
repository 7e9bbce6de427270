/*
 * Runs a program through posix_spawnp with standard input from a pipe whose write end this object
 * keeps, output and errors sent to /dev/null, in a process group of its own. WriteInput feeds the
 * pipe and CloseInput ends it; WaitForEnd reaps the child within a time limit, and EndAll kills
 * the whole group and reaps it. Native handles are kept as intptr_t and cast back through Fd. The
 * destructor ends a child that is still running, then closes the input.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>

#include "platform/child_process.h"

extern char** environ;

namespace quilltag {
namespace {

int Fd(intptr_t native) {
  return static_cast<int>(native);
}

// A write into a pipe nobody reads any more fails with EPIPE instead of ending this process: the
// SIGPIPE it raises is held back for the write and taken away unseen.
bool WriteWithoutSigpipe(int fd, std::string_view bytes) {
  sigset_t pipeOnly, saved;
  sigemptyset(&pipeOnly);
  sigaddset(&pipeOnly, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  // Checked before blocking, so that a SIGPIPE that was already pending is left for its own
  // handler rather than taken away below.
  bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipeOnly, &saved);
  bool whole = true;
  bool broken = false;
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    // A write of zero bytes is treated as a failure too, so the loop cannot spin.
    if (put <= 0) {
      broken = errno == EPIPE;
      whole = false;
      break;
    }
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  if (broken && !alreadyPending) {
    struct timespec none {};
    // A zero timeout takes only the SIGPIPE that the failed write left pending, so restoring the
    // mask delivers nothing.
    while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
    }
  }
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  return whole;
}

}  // namespace

ChildProcess::~ChildProcess() {
  if (Running()) EndAll();
  CloseInput();
}

bool ChildProcess::Start(const std::vector<std::string>& command, std::string& reason) {
  if (command.empty()) {
    reason = "no program named";
    return false;
  }
  int pipeEnds[2];
  // Both ends are close-on-exec: the dup2 onto standard input gives the child a copy without that
  // flag, and the write end never reaches the child, so the child sees end of input once
  // CloseInput runs.
  if (::pipe2(pipeEnds, O_CLOEXEC) != 0) {
    reason = std::string("cannot make a pipe: ") + std::strerror(errno);
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], STDIN_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // The program starts with every signal at its default and none blocked, in a process group of
  // its own that EndAll ends whole.
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  // posix_spawnp searches PATH for argv[0] when it has no slash.
  int error = ::posix_spawnp(&pid, argv[0], &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipeEnds[0]);
  if (error != 0) {
    ::close(pipeEnds[1]);
    reason = "cannot start " + command[0] + ": " + std::strerror(error);
    return false;
  }
  process_ = pid;
  // Process group 0 at spawn makes the child lead a new group whose id is its own pid.
  group_ = pid;
  input_ = pipeEnds[1];
  started_ = true;
  return true;
}

bool ChildProcess::WriteInput(std::string_view bytes) {
  if (input_ < 0) return false;
  return WriteWithoutSigpipe(Fd(input_), bytes);
}

void ChildProcess::CloseInput() {
  if (input_ >= 0) ::close(Fd(input_));
  input_ = -1;
}

bool ChildProcess::WaitForEnd(double maxSeconds) {
  if (!started_ || ended_) return ended_;
  pid_t pid = static_cast<pid_t>(process_);
  // When pidfd_open fails, pidfd is negative and the loop falls back to short sleeps.
  int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  struct timespec start {};
  clock_gettime(CLOCK_MONOTONIC, &start);
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      ended_ = true;
      killed_ = WIFSIGNALED(status);
      exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      break;
    }
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    double passed = static_cast<double>(now.tv_sec - start.tv_sec) +
                    static_cast<double>(now.tv_nsec - start.tv_nsec) / 1e9;
    double left = maxSeconds - passed;
    if (left <= 0) break;
    // Without a pidfd (an old kernel) the wait looks again every 10 ms.
    struct pollfd watch {
      pidfd, POLLIN, 0
    };
    // With a pidfd, the wait is capped at 3600 s so the milliseconds fit an int; without one it is
    // 10 ms. With 0.0042 s left, ceil(4.2) gives 5 ms.
    int milliseconds = pidfd >= 0 ? static_cast<int>(std::ceil(std::min(left, 3600.0) * 1000))
                                  : static_cast<int>(std::ceil(std::min(left, 0.01) * 1000));
    ::poll(pidfd >= 0 ? &watch : nullptr, pidfd >= 0 ? 1 : 0, milliseconds);
  }
  if (pidfd >= 0) ::close(pidfd);
  return ended_;
}

void ChildProcess::EndAll() {
  if (!started_ || ended_) return;
  pid_t pid = static_cast<pid_t>(process_);
  ::kill(-static_cast<pid_t>(group_), SIGKILL);
  ::kill(pid, SIGKILL);
  int status = 0;
  // A blocking wait, retried on EINTR, so the killed child is always reaped before ended_ is set.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ended_ = true;
  killed_ = true;
  exitStatus_ = -1;
}

}  // namespace quilltag
