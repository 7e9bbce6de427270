// A caller who stops reading: writes never block, the output waits in the clock's poll, and a
// link that takes nothing for the stall limit counts as a lost carrier.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_serial_kit.h"
#include "platform/testing/counting_clock.h"

namespace quilltag {
namespace {

// Reads what fd holds right now.
size_t DrainCount(int fd) {
  size_t got = 0;
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  return got;
}

// Sends far more than any link buffers, in the door's own pieces; returns only because no
// write blocks.
void SendMegabyte(LinuxSerialKit& kit) {
  std::string block(8192, 'x');
  for (int k = 0; k < 128; ++k) kit.SerialSendString(block);
}

// A link opened on the virtual clock, in each mode whose writes could block: a socket, a pipe
// and a terminal on standard output.
struct StalledLink {
  enum class Kind { kSocket, kPipe, kTerminal, kSerialDevice };

  explicit StalledLink(Kind kind) {
    kit.SetClock(&clock);
    int16_t irq = 0;
    if (kind == Kind::kSocket) {
      EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
      linkFd = fds[0];
      callerFd = fds[1];
      kit.SerialOpen(static_cast<int16_t>(linkFd), irq, 8, 0, 1, 0, 0, 2);
      return;
    }
    if (kind == Kind::kSerialDevice) {
      // A terminal standing in for the serial device, which the link opens itself.
      char name[128];
      int slave = -1;
      EXPECT_EQ(openpty(&fds[0], &slave, name, nullptr, nullptr), 0);
      close(slave);
      setenv("QUILLTAG_DEVICE", name, 1);
      kit.SerialOpen(1, irq, 8, 0, 1, 0, 0, 0);
      unsetenv("QUILLTAG_DEVICE");
      callerFd = fds[0];
      linkFd = -1;
      return;
    }
    // Blocking descriptors, as a BBS hands them over.
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    if (kind == Kind::kPipe) {
      EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
      callerFd = fds[0];
      linkFd = fds[1];
    } else {
      EXPECT_EQ(openpty(&fds[0], &fds[1], nullptr, nullptr, nullptr), 0);
      callerFd = fds[0];
      linkFd = fds[1];
    }
    kit.SetStdioFds(in[0], linkFd);
    kit.SerialOpen(1, irq, 8, 0, 1, 0, 0, 3);
  }
  ~StalledLink() {
    kit.SerialClose();
    for (int fd : {fds[0], fds[1], in[0], in[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  testing::VirtualClock clock;
  LinuxSerialKit kit;
  int fds[2] = {-1, -1};
  int in[2] = {-1, -1};
  int linkFd = -1;
  int callerFd = -1;
};

class StalledCaller : public ::testing::TestWithParam<StalledLink::Kind> {};

TEST_P(StalledCaller, CountsAsLostAfterTwoMinutesWithoutAByteTaken) {
  StalledLink link(GetParam());
  int flagsBefore = link.linkFd >= 0 ? fcntl(link.linkFd, F_GETFL) : -1;
  SendMegabyte(link.kit);
  ASSERT_GT(link.kit.OutputWaiting(), 0u);
  EXPECT_GE(link.kit.PollOutFd(), 0);

  // The caller reads a little now and then: each byte taken starts the limit again.
  for (int round = 0; round < 3; ++round) {
    link.clock.Advance(LinuxSerialKit::kStallSeconds - 1);
    EXPECT_EQ(link.kit.SerialCarrierLost(), 0) << "round " << round;
    ASSERT_GT(DrainCount(link.callerFd), 0u);
    link.kit.OnPollWritable();
  }
  size_t waiting = link.kit.OutputWaiting();
  ASSERT_GT(waiting, 0u);
  link.clock.Advance(LinuxSerialKit::kStallSeconds - 1);
  EXPECT_EQ(link.kit.SerialCarrierLost(), 0);
  EXPECT_FALSE(link.kit.OutputStalled());
  link.clock.Advance(1);
  EXPECT_EQ(link.kit.SerialCarrierLost(), 1);
  EXPECT_TRUE(link.kit.OutputStalled());

  // What waited is dropped, and so is everything sent from now on.
  EXPECT_EQ(link.kit.OutputWaiting(), 0u);
  SendMegabyte(link.kit);
  EXPECT_EQ(link.kit.OutputWaiting(), 0u);
  EXPECT_EQ(link.kit.PollOutFd(), -1);

  // The descriptor the BBS handed over keeps its own (blocking) flags.
  if (link.linkFd >= 0) {
    EXPECT_EQ(fcntl(link.linkFd, F_GETFL), flagsBefore);
  }
}

TEST_P(StalledCaller, OutputWaitsInThePollAndGoesOutWhenTheCallerReads) {
  StalledLink link(GetParam());
  LinuxClock clock;
  clock.Watch(&link.kit);
  std::string text;
  for (int k = 0; k < 1000000; ++k) text += static_cast<char>('a' + k % 26);
  link.kit.SerialSendString(text);
  link.kit.Flush();
  ASSERT_GT(link.kit.OutputWaiting(), 0u) << "the link took all of it: no stall to test";

  // Reading in turn with the clock's waits (for output alone, or for input as at a prompt)
  // brings every byte across, in order.
  std::string got;
  char buffer[4096];
  for (int rounds = 0; rounds < 1000 && got.size() < text.size(); ++rounds) {
    if (rounds % 2 == 0) {
      clock.WaitForOutput(0.2);
    } else {
      clock.WaitForInput(0.2);
    }
    pollfd p{link.callerFd, POLLIN, 0};
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0) {
      ssize_t n = read(link.callerFd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
    }
  }
  if (GetParam() == StalledLink::Kind::kTerminal ||
      GetParam() == StalledLink::Kind::kSerialDevice) {
    // The terminal's output processing may turn line ends around; no line ends were sent.
    EXPECT_EQ(got.size(), text.size());
  } else {
    EXPECT_EQ(got, text);
  }
  EXPECT_EQ(link.kit.OutputWaiting(), 0u);
  EXPECT_EQ(link.kit.SerialCarrierLost(), 0);
}

INSTANTIATE_TEST_SUITE_P(Links, StalledCaller,
                         ::testing::Values(StalledLink::Kind::kSocket, StalledLink::Kind::kPipe,
                                           StalledLink::Kind::kTerminal,
                                           StalledLink::Kind::kSerialDevice),
                         [](const ::testing::TestParamInfo<StalledLink::Kind>& info) {
                           switch (info.param) {
                             case StalledLink::Kind::kSocket:
                               return std::string("Socket");
                             case StalledLink::Kind::kPipe:
                               return std::string("StdioPipe");
                             case StalledLink::Kind::kSerialDevice:
                               return std::string("SerialDevice");
                             default:
                               return std::string("StdioTerminal");
                           }
                         });

TEST(StalledCaller, CloseGivesUpOnACallerWhoReadsNothing) {
  StalledLink link(StalledLink::Kind::kPipe);
  SendMegabyte(link.kit);
  ASSERT_GT(link.kit.OutputWaiting(), 0u);
  // Returns (the test would hang otherwise) and leaves nothing held.
  link.kit.SerialClose();
  EXPECT_EQ(link.kit.OutputWaiting(), 0u);
}

TEST(StalledCaller, ALinkDescriptorIsKnownAsTheCallers) {
  StalledLink socketLink(StalledLink::Kind::kSocket);
  StalledLink pipeLink(StalledLink::Kind::kPipe);
  int copy = dup(socketLink.linkFd);
  EXPECT_TRUE(socketLink.kit.IsLinkDescriptor(socketLink.linkFd));
  EXPECT_TRUE(socketLink.kit.IsLinkDescriptor(copy));
  EXPECT_FALSE(socketLink.kit.IsLinkDescriptor(socketLink.callerFd));
  EXPECT_FALSE(socketLink.kit.IsLinkDescriptor(pipeLink.linkFd));
  EXPECT_TRUE(pipeLink.kit.IsLinkDescriptor(pipeLink.linkFd));
  EXPECT_TRUE(pipeLink.kit.IsLinkDescriptor(pipeLink.in[0]));
  close(copy);
}

// The carrier is asked before every character shown: the stall limit reads the clock only once
// the time has moved on, yet is reached as soon as it has.
TEST(StalledCaller, TheLimitIsAskedOfTheClockOnlyAfterTheTimeMoved) {
  testing::CountingClock clock;
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  {
    LinuxSerialKit kit;
    kit.SetClock(&clock);
    int16_t irq = 0;
    kit.SerialOpen(static_cast<int16_t>(fds[0]), irq, 8, 0, 1, 0, 0, 2);
    SendMegabyte(kit);
    ASSERT_GT(kit.OutputWaiting(), 0u);
    EXPECT_EQ(kit.SerialCarrierLost(), 0);
    int before = clock.reads;
    for (int k = 0; k < 10000; ++k) EXPECT_EQ(kit.SerialCarrierLost(), 0);
    EXPECT_EQ(clock.reads, before);
    clock.Advance(LinuxSerialKit::kStallSeconds);
    EXPECT_EQ(kit.SerialCarrierLost(), 1);
    EXPECT_TRUE(kit.OutputStalled());
  }
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace quilltag
