// The one wait: what wakes it, what it tells the sources, and what it leaves alone.

#include "platform/linux/event_loop.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace quilltag {
namespace {

// A long time-out: a wait that does not wake for its reason makes the test slow and then fail
// on the counters, never pass by luck.
constexpr int kLongMs = 20000;

struct Pipe {
  Pipe() { EXPECT_EQ(pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) close(fd);
    }
  }
  int ReadEnd() const { return fds[0]; }
  int WriteEnd() const { return fds[1]; }
  int fds[2] = {-1, -1};
};

// A source over a pipe: input on its read end, output waiting on another pipe's write end.
class PipeSource : public InputSource {
 public:
  int PollFd() const override { return input.ReadEnd(); }
  bool HasBufferedInput() const override { return buffered; }
  int PollOutFd() const override { return outputWaits ? output.WriteEnd() : -1; }
  void OnPollReadable() override { ++readable; }
  void OnPollWritable() override {
    ++writable;
    outputWaits = false;
  }
  void OnPollHangup() override { ++hangups; }

  Pipe input;
  Pipe output;
  bool buffered = false;
  bool outputWaits = false;
  int readable = 0;
  int writable = 0;
  int hangups = 0;
};

void FillPipe(int fd) {
  std::string block(65536, 'x');
  while (write(fd, block.data(), block.size()) > 0) {
  }
}

void DrainPipe(int fd) {
  char buffer[65536];
  while (read(fd, buffer, sizeof buffer) > 0) {
  }
}

TEST(EventLoop, WakesOnInputAndTellsTheSource) {
  EventLoop loop;
  PipeSource source;
  loop.Watch(&source);
  ASSERT_EQ(write(source.input.WriteEnd(), "k", 1), 1);
  loop.WaitForInput(kLongMs);
  EXPECT_EQ(source.readable, 1);
  EXPECT_EQ(loop.GetStats().pollReady, 1u);
}

TEST(EventLoop, WakesWhenWaitingOutputFindsRoom) {
  EventLoop loop;
  PipeSource source;
  loop.Watch(&source);
  FillPipe(source.output.WriteEnd());
  source.outputWaits = true;
  loop.WaitForOutput(1);  // still full: no room, the time-out ends it
  EXPECT_EQ(source.writable, 0);
  DrainPipe(source.output.ReadEnd());
  loop.WaitForOutput(kLongMs);
  EXPECT_EQ(source.writable, 1);
  EXPECT_EQ(loop.GetStats().pollReady, 1u);
}

TEST(EventLoop, InputDoesNotEndAWaitForOutput) {
  EventLoop loop;
  PipeSource source;
  loop.Watch(&source);
  ASSERT_EQ(write(source.input.WriteEnd(), "k", 1), 1);
  loop.WaitForOutput(1);
  EXPECT_EQ(source.readable, 0);
  EXPECT_EQ(loop.GetStats().pollReady, 0u);
}

TEST(EventLoop, WakesOnTheWakeDescriptorAndDrainsIt) {
  EventLoop loop;
  Pipe wake;
  loop.SetWakeFd(wake.ReadEnd());
  ASSERT_EQ(write(wake.WriteEnd(), "!!", 2), 2);
  loop.WaitForInput(kLongMs);
  EXPECT_EQ(loop.GetStats().pollReady, 1u);
  loop.WaitForInput(1);  // drained: this one runs to its time-out
  EXPECT_EQ(loop.GetStats().pollReady, 1u);
  EXPECT_EQ(loop.GetStats().polls, 2u);
}

TEST(EventLoop, HookRunsBeforeEveryWaitAndBufferedInputSkipsThePoll) {
  EventLoop loop;
  PipeSource source;
  loop.Watch(&source);
  std::string order;
  loop.SetBeforeWait([&] {
    order += 'h';
    source.buffered = true;  // the hook may bring input in (a key read by the console)
  });
  loop.WaitForInput(kLongMs);
  EXPECT_EQ(order, "h");
  EXPECT_EQ(loop.GetStats().polls, 0u);
  loop.Sleep(1);
  loop.WaitForOutput(0);
  EXPECT_EQ(order, "hhh");
  EXPECT_EQ(loop.GetStats().waits, 3u);
}

TEST(EventLoop, HangUpIsReportedToTheSource) {
  EventLoop loop;
  PipeSource source;
  loop.Watch(&source);
  close(source.input.fds[1]);
  source.input.fds[1] = -1;
  loop.WaitForInput(kLongMs);
  EXPECT_EQ(source.hangups, 1);
  EXPECT_EQ(source.readable, 0);
}

}  // namespace
}  // namespace quilltag
