// Each kind of line on its own, on real descriptors: what a read and a write do now, at the end
// of the link, and what a transport gives back when it closes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/failure.h"
#include "platform/linux/device_transport.h"
#include "platform/linux/socket_transport.h"
#include "platform/linux/stdio_transport.h"
#include "tests/support/drain.h"

namespace quilltag {
namespace {

// Collects what the transport has ready right now: it calls ReadSome until a call yields no bytes.
// That stops the loop both when nothing is waiting yet and when the line has ended, so the helper
// never waits for data.
std::string ReadNow(Transport& t) {
  std::string got;
  char buffer[256];
  for (Transfer r = t.ReadSome(buffer, sizeof buffer); r.bytes > 0;
       r = t.ReadSome(buffer, sizeof buffer)) {
    got.append(buffer, r.bytes);
  }
  return got;
}

using testing::Drain;

// Writes until the line takes no more; returns how much it took. Never blocks, or the test hangs.
size_t FillUp(Transport& t) {
  // Offers 65536 bytes at a time. A write that takes zero bytes without ending the line means the
  // line is full. The cap of 1000 blocks, about 65 MB, keeps a line that never fills from looping
  // forever.
  std::string block(65536, 'x');
  size_t total = 0;
  for (int k = 0; k < 1000; ++k) {
    Transfer w = t.WriteSome(block.data(), block.size());
    EXPECT_FALSE(w.ended);
    if (w.bytes == 0) return total;
    total += w.bytes;
  }
  ADD_FAILURE() << "the line never filled up";
  return total;
}

// F_GETFD fails on a descriptor number that is not open, so this tells whether a transport's Close
// left a descriptor open or closed it.
bool IsOpen(int fd) {
  return fcntl(fd, F_GETFD) != -1;
}

// --- socket ---------------------------------------------------------------------------------

class SocketLine : public ::testing::Test {
 protected:
  // fds_[0] is the door's end of the connected pair, and fds_[1] plays the caller.
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    line_ = SocketTransport::Open(fds_[0]);
  }
  // Tests that close a descriptor themselves set it to -1, so it is not closed twice here. fds_[0]
  // is closed only here, because the transport's Close leaves it open.
  void TearDown() override {
    for (int fd : fds_) {
      if (fd >= 0) close(fd);
    }
  }
  int fds_[2] = {-1, -1};
  std::unique_ptr<SocketTransport> line_;
};

TEST_F(SocketLine, BytesBothWaysAndNothingNowIsNotTheEnd) {
  char buffer[16];
  Transfer r = line_->ReadSome(buffer, sizeof buffer);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_FALSE(r.ended);
  ASSERT_EQ(write(fds_[1], "ab\xff", 3), 3);
  EXPECT_EQ(ReadNow(*line_), "ab\xff");  // raw: the telnet coding is the kit's
  EXPECT_EQ(line_->WriteSome("cd", 2).bytes, 2u);
  EXPECT_EQ(Drain(fds_[1]), "cd");
  // A socket reads and writes on the one descriptor it was given.
  EXPECT_EQ(line_->ReadFd(), fds_[0]);
  EXPECT_EQ(line_->WriteFd(), fds_[0]);
}

TEST_F(SocketLine, AFullSocketTakesNothingWithoutBlocking) {
  // Emptying the caller's side makes room again, so the socket was full only for now, not ended.
  EXPECT_GT(FillUp(*line_), 0u);
  EXPECT_GT(Drain(fds_[1]).size(), 0u);
  EXPECT_GT(line_->WriteSome("more", 4).bytes, 0u);
}

TEST_F(SocketLine, PeerCloseEndsBothWaysAndTheSocketStaysTheBbss) {
  ASSERT_EQ(write(fds_[1], "z", 1), 1);
  close(fds_[1]);
  fds_[1] = -1;
  char buffer[16];
  Transfer r = line_->ReadSome(buffer, sizeof buffer);
  EXPECT_EQ(r.bytes, 1u);  // what came before the close first
  EXPECT_TRUE(line_->ReadSome(buffer, sizeof buffer).ended);
  EXPECT_TRUE(line_->WriteSome("x", 1).ended);  // no SIGPIPE, or the test would die
  // CarrierLost reports a lost carrier here only when its argument is true; the closed peer alone
  // does not make it so.
  EXPECT_FALSE(line_->CarrierLost(false));
  EXPECT_TRUE(line_->CarrierLost(true));
  line_->Close();
  EXPECT_TRUE(IsOpen(fds_[0]));
}

TEST(SocketTransport, RefusesADescriptorThatIsNoSocket) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A pipe end is no socket, and -1 is no descriptor at all; both throw DoorFailure instead of
  // giving back a transport.
  EXPECT_THROW(SocketTransport::Open(fds[0]), DoorFailure);
  EXPECT_THROW(SocketTransport::Open(-1), DoorFailure);
  close(fds[0]);
  close(fds[1]);
}

// --- standard input and output --------------------------------------------------------------

// Blocking pipes, as a BBS hands them over.
class StdioLine : public ::testing::Test {
 protected:
  void SetUp() override {
    // These pipes have no O_NONBLOCK, so the transport must cope with blocking descriptors without
    // changing them for their owner.
    ASSERT_EQ(pipe2(in_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out_, O_CLOEXEC), 0);
    outFlags_ = fcntl(out_[1], F_GETFL);
    line_ = std::make_unique<StdioTransport>(in_[0], out_[1]);
  }
  void TearDown() override {
    // The transport goes first, so it is done with the descriptors before they are closed below.
    line_.reset();
    for (int fd : {in_[0], in_[1], out_[0], out_[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  int outFlags_ = 0;
  std::unique_ptr<StdioTransport> line_;
};

TEST_F(StdioLine, ReadsOnlyWhatIsThereFromABlockingPipe) {
  char buffer[16];
  Transfer r = line_->ReadSome(buffer, sizeof buffer);  // would block forever if it read
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_FALSE(r.ended);
  ASSERT_EQ(write(in_[1], "hi", 2), 2);
  EXPECT_EQ(ReadNow(*line_), "hi");
  close(in_[1]);
  in_[1] = -1;
  // Once the writer is closed, ReadSome reports ended instead of zero bytes for now.
  EXPECT_TRUE(line_->ReadSome(buffer, sizeof buffer).ended);
}

TEST_F(StdioLine, WritesNeverBlockYetTheSharedDescriptorKeepsItsFlags) {
  EXPECT_NE(line_->WriteFd(), out_[1]) << "the pipe is opened again for the door alone";
  // Filling the pipe without blocking while out_[1] keeps its flags shows that the non-blocking
  // writes go through the door's own descriptor.
  EXPECT_GT(FillUp(*line_), 0u);
  EXPECT_EQ(fcntl(out_[1], F_GETFL), outFlags_);
  EXPECT_GT(Drain(out_[0]).size(), 0u);
  line_->Close();
  EXPECT_EQ(line_->WriteFd(), out_[1]);
  EXPECT_EQ(fcntl(out_[1], F_GETFL), outFlags_);
  EXPECT_TRUE(IsOpen(out_[1]));
}

TEST_F(StdioLine, AClosedReaderFailsTheWrite) {
  close(out_[0]);
  out_[0] = -1;
  EXPECT_TRUE(line_->WriteSome("x", 1).ended);  // SIGPIPE is ignored, not fatal
}

TEST(StdioTransport, TerminalInputIsRawUntilClose) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  StdioTransport line(slave, slave);
  termios raw{};
  ASSERT_EQ(tcgetattr(slave, &raw), 0);
  // While the transport holds the terminal, echo, line editing and signal keys are off.
  EXPECT_EQ(raw.c_lflag & (ECHO | ICANON | ISIG), 0u);
  ASSERT_EQ(write(master, "k\r", 2), 2);
  std::string got;
  // Up to 100 rounds of a 100 ms poll give the pty time to pass both bytes, without hanging if
  // they never come.
  for (int k = 0; k < 100 && got.size() < 2; ++k) {
    pollfd p{slave, POLLIN, 0};
    poll(&p, 1, 100);
    got += ReadNow(line);
  }
  // The carriage return arrives as sent, without a line end to wait for.
  EXPECT_EQ(got, "k\r");
  line.Close();
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  // Close puts back the local and input modes the terminal had before.
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  close(master);
  close(slave);
}

// --- serial device (a pty stands in) --------------------------------------------------------

class DeviceLine : public ::testing::Test {
 protected:
  void SetUp() override {
    int slave = -1;
    // The slave is closed at once and only its name is kept. The transport then opens the device
    // by path, as it would a serial port, and master_ plays the far end.
    ASSERT_EQ(openpty(&master_, &slave, name_, nullptr, nullptr), 0);
    close(slave);
  }
  void TearDown() override {
    if (master_ >= 0) close(master_);
  }
  int master_ = -1;
  char name_[128] = {};
};

TEST_F(DeviceLine, OpensWithItsSettingsAndPassesBytesUntouched) {
  auto line = DeviceTransport::Open(name_, LineSettings{4800, 8, 0, 1, 0});
  ASSERT_NE(line, nullptr);
  termios t{};
  ASSERT_EQ(tcgetattr(line->ReadFd(), &t), 0);
  // Of the settings, only the speed of 4800 is checked, against the terminal's output speed.
  EXPECT_EQ(cfgetospeed(&t), B4800);
  ASSERT_EQ(write(master_, "a\r\n\xff", 4), 4);
  std::string got;
  for (int k = 0; k < 100 && got.size() < 4; ++k) {
    pollfd p{line->ReadFd(), POLLIN, 0};
    poll(&p, 1, 100);
    got += ReadNow(*line);
  }
  // Carriage return, line feed and a high byte pass through untouched in both directions.
  EXPECT_EQ(got, "a\r\n\xff");
  EXPECT_EQ(line->WriteSome("b\n", 2).bytes, 2u);
  EXPECT_EQ(Drain(master_), "b\n");
}

TEST_F(DeviceLine, HangUpEndsTheLinkAndASignalledHangUpLosesTheCarrier) {
  auto line = DeviceTransport::Open(name_, LineSettings{});
  ASSERT_NE(line, nullptr);
  EXPECT_FALSE(line->CarrierLost(false));  // a pty has no modem lines to ask
  EXPECT_TRUE(line->CarrierLost(true));
  // Closing the master hangs up the pty, and the next read reports that as the end of the link.
  close(master_);
  master_ = -1;
  char buffer[16];
  EXPECT_TRUE(line->ReadSome(buffer, sizeof buffer).ended);
  int fd = line->ReadFd();
  line->Close();
  EXPECT_FALSE(IsOpen(fd)) << "the device is the door's own: closing the link closes it";
}

TEST(DeviceTransport, MissingDeviceThrowsAndANonTerminalIsNoDevice) {
  EXPECT_THROW(DeviceTransport::Open("/dev/quilltag-no-such-device", LineSettings{}), DoorFailure);
  // A path that exists but is no terminal gives back nullptr instead of throwing.
  EXPECT_EQ(DeviceTransport::Open("/dev/null", LineSettings{}), nullptr);
}

TEST(LocalTransport, NothingArrivesEverythingIsTakenNoCarrierToLose) {
  LocalTransport line;
  char buffer[4];
  Transfer r = line.ReadSome(buffer, sizeof buffer);
  EXPECT_EQ(r.bytes, 0u);
  EXPECT_FALSE(r.ended);
  EXPECT_EQ(line.WriteSome("hello", 5).bytes, 5u);
  EXPECT_FALSE(line.CarrierLost(true));
  EXPECT_EQ(line.ReadFd(), -1);
  EXPECT_EQ(line.WriteFd(), -1);
}

}  // namespace
}  // namespace quilltag
