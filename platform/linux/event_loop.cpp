#include "platform/linux/event_loop.h"

#include <poll.h>
#include <unistd.h>

namespace quilltag {

void EventLoop::WaitForInput(int timeoutMs) {
  ++stats_.waits;
  if (beforeWait_) beforeWait_();
  for (InputSource* source : sources_) {
    if (source->HasBufferedInput()) return;
  }
  PollSources(timeoutMs, true);
}

void EventLoop::WaitForOutput(int timeoutMs) {
  ++stats_.waits;
  if (beforeWait_) beforeWait_();
  PollSources(timeoutMs, false);
}

void EventLoop::Sleep(int timeoutMs) {
  ++stats_.waits;
  if (beforeWait_) beforeWait_();
  if (timeoutMs <= 0) return;
  ++stats_.polls;
  poll(nullptr, 0, timeoutMs);
}

// One poll over the sources: readable descriptors when waiting for input, and in any case the
// descriptors of sources whose output waits, which are written to as soon as they take more.
void EventLoop::PollSources(int timeoutMs, bool forInput) {
  struct Watched {
    InputSource* source;
    bool writing;
  };
  // A few sources at most: fixed room, no allocation in the wait.
  constexpr size_t kMost = 16;
  pollfd fds[2 * kMost + 1];
  Watched owners[2 * kMost];
  size_t count = 0;
  for (size_t i = 0; i < sources_.size() && i < kMost; ++i) {
    InputSource* source = sources_[i];
    int fd = forInput ? source->PollFd() : -1;
    if (fd >= 0) {
      fds[count] = {fd, POLLIN, 0};
      owners[count++] = {source, false};
    }
    int outFd = source->PollOutFd();
    if (outFd >= 0) {
      fds[count] = {outFd, POLLOUT, 0};
      owners[count++] = {source, true};
    }
  }
  size_t watched = count;
  if (wakeFd_ >= 0) fds[count++] = {wakeFd_, POLLIN, 0};

  ++stats_.polls;
  int ready = poll(fds, count, timeoutMs);
  if (ready < 0) return;  // EINTR: a signal arrived
  if (ready > 0) ++stats_.pollReady;
  for (size_t i = 0; i < watched; ++i) {
    short got = fds[i].revents;
    if (!owners[i].writing && got == 0) {
      owners[i].source->OnPollQuiet();
    } else if (!owners[i].writing && (got & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      ++stats_.hangups;
      owners[i].source->OnPollHangup();
    } else if (owners[i].writing && (got & (POLLOUT | POLLERR | POLLHUP | POLLNVAL)) != 0) {
      // The write finds out what the error or hang-up was.
      owners[i].source->OnPollWritable();
    } else if (!owners[i].writing && (got & POLLIN) != 0) {
      owners[i].source->OnPollReadable();
    }
  }
  if (wakeFd_ >= 0 && fds[watched].revents != 0) DrainWakeFd();
}

void EventLoop::DrainWakeFd() {
  char buffer[64];
  while (read(wakeFd_, buffer, sizeof buffer) > 0) {
  }
}

}  // namespace quilltag
