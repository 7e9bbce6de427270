#include "platform/linux/stdio_transport.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <string>

#include "platform/linux/descriptor_io.h"
#include "platform/linux/device_transport.h"

namespace quilltag {

StdioTransport::StdioTransport(int in, int out) : in_(in), out_(out), writeFd_(out) {
  OpenOutput();
  // A write to a closed pipe must fail, not end the program.
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    signal(SIGPIPE, SIG_IGN);
  }
  termios t{};
  if (isatty(in_) && tcgetattr(in_, &t) == 0) {
    savedIn_ = t;
    MakeRaw(t);
    tcsetattr(in_, TCSANOW, &t);
  }
}

// A caller who stops reading must not hold the door inside write(), yet the descriptor's flags
// are shared with the BBS that handed it over: a pipe or terminal is opened again for this door
// alone, non-blocking; only when that fails are the shared flags changed, and put back at close.
void StdioTransport::OpenOutput() {
  struct stat st {};
  if (fstat(out_, &st) != 0 || S_ISREG(st.st_mode)) return;
  if (S_ISSOCK(st.st_mode)) {
    outIsSocket_ = true;
    return;
  }
  std::string self = "/proc/self/fd/" + std::to_string(out_);
  int fd = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat reopened {};
  if (fd >= 0 && fstat(fd, &reopened) == 0 && reopened.st_dev == st.st_dev &&
      reopened.st_ino == st.st_ino) {
    writeFd_ = ownedOutFd_ = fd;
    return;
  }
  if (fd >= 0) close(fd);
  int flags = fcntl(out_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0 && fcntl(out_, F_SETFL, flags | O_NONBLOCK) == 0) {
    restoreOutFlags_ = flags;
  }
}

Transfer StdioTransport::ReadSome(char* buffer, size_t size) {
  return RunIo([&]() -> ssize_t {
    // Standard input may be blocking: read only what poll says is there.
    pollfd p{in_, POLLIN, 0};
    int ready = poll(&p, 1, 0);
    if (ready < 0) return -1;
    if (ready == 0) {
      errno = EAGAIN;
      return -1;
    }
    if ((p.revents & POLLNVAL) != 0) {
      errno = EBADF;
      return -1;
    }
    return read(in_, buffer, size);
  });
}

Transfer StdioTransport::WriteSome(const char* data, size_t size) {
  return RunIo([&] {
    return outIsSocket_ ? send(writeFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL)
                        : write(writeFd_, data, size);
  });
}

void StdioTransport::Close() {
  if (!open_) return;
  open_ = false;
  if (savedIn_) tcsetattr(in_, TCSANOW, &*savedIn_);
  savedIn_.reset();
  if (ownedOutFd_ >= 0) close(ownedOutFd_);
  ownedOutFd_ = -1;
  if (restoreOutFlags_ >= 0) fcntl(out_, F_SETFL, restoreOutFlags_);
  restoreOutFlags_ = -1;
  writeFd_ = out_;
}

}  // namespace quilltag
