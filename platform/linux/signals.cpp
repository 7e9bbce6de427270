#include "platform/linux/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/failure.h"

namespace quilltag {
namespace {

// A signal handler can reach only static storage.
SignalFlags* volatile gFlags = nullptr;
int gWakePipe[2] = {-1, -1};

void Wake() {
  if (gWakePipe[1] < 0) return;
  int saved = errno;
  char byte = 1;
  [[maybe_unused]] ssize_t n = write(gWakePipe[1], &byte, 1);  // a full pipe already wakes
  errno = saved;
}

void OnHangup(int) {
  if (gFlags != nullptr) gFlags->hangup = 1;
  Wake();
}

void OnTerminate(int) {
  if (gFlags != nullptr) gFlags->terminate = 1;
  Wake();
}

void SetHandler(int signo, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocked poll, read or write returns EINTR
  sigaction(signo, &action, nullptr);
}

}  // namespace

int InstallSignalHandlers(SignalFlags& flags) {
  if (gWakePipe[0] < 0) {
    if (pipe2(gWakePipe, O_CLOEXEC | O_NONBLOCK) != 0) throw DoorFailure("wake-up pipe");
  }
  gFlags = &flags;
  SetHandler(SIGHUP, OnHangup);
  SetHandler(SIGTERM, OnTerminate);
  SetHandler(SIGINT, OnTerminate);
  SetHandler(SIGPIPE, SIG_IGN);
  return gWakePipe[0];
}

void RestoreDefaultSignalHandlers() {
  for (int signo : {SIGHUP, SIGTERM, SIGINT, SIGPIPE}) SetHandler(signo, SIG_DFL);
  gFlags = nullptr;
}

}  // namespace quilltag
