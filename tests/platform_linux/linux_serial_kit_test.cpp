#include "platform/linux/linux_serial_kit.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/linux/linux_clock.h"
#include "platform/utf8_link.h"
#include "platform/utf8_pieces.h"
#include "tests/support/drain.h"

namespace quilltag {
namespace {

using namespace std::string_literals;

std::string ReadAll(SerialKit& kit) {
  std::string got;
  while (kit.SerialCharsWaiting() != 0) got += static_cast<char>(kit.SerialReadChar());
  return got;
}

using testing::Drain;

void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// --- port 0 ---------------------------------------------------------------------------------

TEST(LinuxSerialKit, PortZeroIsALocalSession) {
  LinuxSerialKit kit;
  int16_t irq = 5;
  kit.SerialOpen(0, irq, 8, 0, 1, 2400, 0, 1);
  SignalFlags flags;
  flags.hangup = 1;
  kit.SetSignalFlags(&flags);
  kit.SerialSendString("hello");
  EXPECT_EQ(irq, 5);
  EXPECT_EQ(kit.GetMode(), LinuxSerialKit::Mode::kLocal);
  EXPECT_EQ(kit.SerialCarrierLost(), 0);
  EXPECT_EQ(kit.SerialCharsWaiting(), 0);
  EXPECT_EQ(kit.PollFd(), -1);
}

// --- mode 2: telnet socket ------------------------------------------------------------------

class SocketLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_), 0);
    int16_t irq = 0;
    kit_.SerialOpen(static_cast<int16_t>(fds_[0]), irq, 8, 0, 1, 38400, 0, 2);
    EXPECT_EQ(irq, 6484);
    EXPECT_EQ(kit_.GetMode(), LinuxSerialKit::Mode::kSocket);
  }
  void TearDown() override {
    kit_.SerialClose();
    close(fds_[0]);
    if (fds_[1] >= 0) close(fds_[1]);
  }
  int Peer() const { return fds_[1]; }
  void ClosePeer() {
    close(fds_[1]);
    fds_[1] = -1;
  }

  int fds_[2] = {-1, -1};
  LinuxSerialKit kit_;
};

TEST_F(SocketLink, TelnetCommandsAndEnterAcrossReads) {
  Send(Peer(),
       "a\xff\xff"
       "b\r\n\xff\xfb\x01"
       "c\r\0d\xff\xfa\x18\0xterm\xff\xf0"
       "e"s);
  EXPECT_EQ(ReadAll(kit_),
            "a\xff"
            "b\rc\rde"s);

  // CR at the end of one read, LF at the start of the next: one Enter.
  Send(Peer(), "x\r");
  EXPECT_EQ(ReadAll(kit_), "x\r");
  Send(Peer(), "\ny");
  EXPECT_EQ(ReadAll(kit_), "y");

  // A command split over three reads is removed whole.
  Send(Peer(), "\xff");
  EXPECT_EQ(kit_.SerialCharsWaiting(), 0);
  Send(Peer(), "\xfd");
  EXPECT_EQ(kit_.SerialCharsWaiting(), 0);
  Send(Peer(), "\x01z");
  EXPECT_EQ(ReadAll(kit_), "z");
  EXPECT_EQ(kit_.SerialCarrierLost(), 0);
}

TEST_F(SocketLink, OutputIsHeldUntilFlushAndDoublesIac) {
  kit_.SerialSendString(
      "a\xff"
      "b");
  EXPECT_EQ(Drain(Peer()), "");
  kit_.Flush();
  EXPECT_EQ(Drain(Peer()),
            "a\xff\xff"
            "b");

  // A wait flushes through the clock's hook.
  LinuxClock clock;
  clock.SetBeforeWait([&] { kit_.Flush(); });
  kit_.SerialSendString("prompt");
  clock.WaitForInput(0);
  EXPECT_EQ(Drain(Peer()), "prompt");

  // Large output goes out without waiting for a flush.
  kit_.SerialSendString(std::string(20000, 'x'));
  EXPECT_GE(Drain(Peer()).size(), 8192u);
}

TEST_F(SocketLink, FlushInputDropsWhatIsWaitingInTheSocket) {
  Send(Peer(), "abc");
  kit_.SerialFlushInput();
  EXPECT_EQ(kit_.SerialCharsWaiting(), 0);
  Send(Peer(), "d");
  EXPECT_EQ(ReadAll(kit_), "d");
}

// A line input drops what the caller typed before its prompt (what the door sent since it last
// read a key) reached them and keeps what they typed after, whether the prompt is still held back
// when the editor starts or has gone out already (the link writes as soon as its buffer fills),
// and whether the bytes were read or still wait in the socket.
TEST_F(SocketLink, TypeAheadIsWhatArrivedBeforeThePromptWentOut) {
  // The prompt still held back.
  Send(Peer(), "read ahead");
  EXPECT_EQ(kit_.SerialReadChar(), 'r');
  kit_.SerialSendString("You say:");
  kit_.DropTypeAhead();
  Send(Peer(), "typed before it went out");
  EXPECT_EQ(kit_.SerialCharsWaiting(), 0);
  kit_.Flush();
  EXPECT_EQ(Drain(Peer()), "You say:");
  Send(Peer(), "answer\r");
  EXPECT_EQ(ReadAll(kit_), "answer\r");

  // Gone out at once, the type-ahead still in the socket, ending in a telnet command that the
  // answer's first bytes finish: dropped whole all the same.
  Send(Peer(), "ahead\xff");
  kit_.SerialSendString(std::string(9000, '.'));  // more than the link holds back
  EXPECT_EQ(Drain(Peer()).size(), 9000u);
  Send(Peer(), "\xfbXsecond answer\r");
  kit_.DropTypeAhead();
  EXPECT_EQ(ReadAll(kit_), "second answer\r");

  // Gone out, the type-ahead read already when the answer comes.
  Send(Peer(), "more ahead");
  EXPECT_EQ(kit_.SerialReadChar(), 'm');  // the key the prompt answers
  kit_.SerialSendString("prompt");
  kit_.Flush();
  EXPECT_EQ(Drain(Peer()), "prompt");
  Send(Peer(), "third");
  EXPECT_EQ(kit_.SerialCharsWaiting(), 1);
  kit_.DropTypeAhead();
  EXPECT_EQ(ReadAll(kit_), "third");

  // A caller behind with reading: the prompt goes out over several writes, and what they type
  // once it has begun to go out is kept.
  int small = 1;
  ASSERT_EQ(setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
  Send(Peer(), "typed ahead");
  kit_.SerialSendString(std::string(7000, '-') + "prompt");
  kit_.DropTypeAhead();
  kit_.Flush();
  ASSERT_GT(kit_.OutputWaiting(), 0u) << "the prompt went out in one write";
  std::string shown = Drain(Peer());
  EXPECT_FALSE(shown.empty());
  Send(Peer(), "early answer");
  while (kit_.OutputWaiting() > 0) {
    kit_.Flush();
    shown += Drain(Peer());
  }
  EXPECT_EQ(shown, std::string(7000, '-') + "prompt");
  EXPECT_EQ(ReadAll(kit_), "early answer");

  // The prompt's first part went out with a full buffer before the editor started, and the
  // caller answered at once: the answer is kept though the rest of the prompt is still held.
  int large = 1 << 20;
  ASSERT_EQ(setsockopt(fds_[0], SOL_SOCKET, SO_SNDBUF, &large, sizeof large), 0);
  Send(Peer(), "typed ahead again");
  EXPECT_EQ(kit_.SerialCharsWaiting(), 1);
  kit_.SerialSendString(std::string(8200, '=') + "You say:");
  EXPECT_EQ(kit_.OutputWaiting(), 0u);
  kit_.SerialSendString("[field]");
  Send(Peer(), "quick answer");
  kit_.DropTypeAhead();
  EXPECT_EQ(ReadAll(kit_), "quick answer");
}

TEST_F(SocketLink, PeerCloseIsALostCarrierSeenByTheWait) {
  LinuxClock clock;
  clock.Watch(&kit_);
  Send(Peer(), "bye");
  ClosePeer();
  EXPECT_EQ(kit_.SerialCarrierLost(), 0);  // not noticed until the link is read
  clock.WaitForInput(30);
  EXPECT_EQ(clock.GetStats().pollReady, 1u);
  EXPECT_EQ(ReadAll(kit_), "bye");  // what came before the close is still read
  EXPECT_EQ(kit_.SerialCarrierLost(), 1);
  EXPECT_EQ(kit_.PollFd(), -1);
  clock.WaitForInput(0.001);
  EXPECT_EQ(clock.GetStats().pollReady, 1u);
}

// An idle wait that found the link quiet costs no read until the next wait, and what arrives
// meanwhile ends that next wait at once and is read there. The door watches the link through
// its UTF-8 layer, which must pass the poll's findings on.
TEST_F(SocketLink, QuietPollSkipsReadsUntilTheNextWait) {
  Utf8Link layered{kit_};
  for (bool throughLayer : {false, true}) {
    SCOPED_TRACE(throughLayer ? "through the UTF-8 layer" : "the link itself");
    SerialKit& link = throughLayer ? static_cast<SerialKit&>(layered) : kit_;
    LinuxClock clock;
    kit_.SetClock(&clock);
    clock.Watch(&link);
    clock.WaitForInput(0.001);
    EXPECT_EQ(clock.GetStats().pollReady, 0u);
    Send(Peer(), "k");
    EXPECT_EQ(link.SerialCharsWaiting(), 0);  // the last poll said there was nothing
    clock.WaitForInput(30);
    EXPECT_EQ(clock.GetStats().pollReady, 1u);
    EXPECT_EQ(ReadAll(link), "k");
    // A wait that does not look at input (a sleep) ends the quiet too.
    clock.WaitForInput(0.001);
    Send(Peer(), "m");
    clock.Sleep(0);
    EXPECT_EQ(ReadAll(link), "m");
    kit_.SetClock(nullptr);
  }
}

// What comes with a hang-up right after a quiet wait is still read.
TEST_F(SocketLink, BytesSentWithAHangUpAfterAQuietWaitAreRead) {
  LinuxClock clock;
  kit_.SetClock(&clock);
  clock.Watch(&kit_);
  clock.WaitForInput(0.001);
  Send(Peer(), "bye");
  ClosePeer();
  clock.WaitForInput(30);
  EXPECT_EQ(ReadAll(kit_), "bye");
  EXPECT_EQ(kit_.SerialCarrierLost(), 1);
}

TEST_F(SocketLink, FailedWriteIsALostCarrierAndWatchedOutputIsSkipped) {
  ClosePeer();
  kit_.SerialWatchCarrier(1);
  kit_.SerialSendString("hello");  // no SIGPIPE: the test would die
  kit_.Flush();
  EXPECT_EQ(kit_.SerialCarrierLost(), 1);
  kit_.SerialSendString("more");
  kit_.Flush();
}

// Link 2 speaks telnet to the caller; link 4 takes the socket of a BBS that does that itself
// (Synchronet's native socket), so every byte passes as it is but Enter stays one CR.
struct SocketKindCase {
  const char* label;
  int16_t useFossil;
  LinuxSerialKit::Mode mode;
  std::string typed, read;  // what the caller sends, what the door reads
  std::string sent, wire;   // what the door sends, what reaches the caller
};

TEST(LinuxSerialKit, TelnetOnlyOnTheTelnetSocket) {
  const std::vector<SocketKindCase> cases = {
      {"link 2: telnet", 2, LinuxSerialKit::Mode::kSocket,
       "a\xff\xff"
       "b\r\n\xff\xfb\x01"
       "c\r\0d"s,
       "a\xff"
       "b\rc\rd",
       "x\xffy", "x\xff\xffy"},
      {"link 4: no telnet", 4, LinuxSerialKit::Mode::kRawSocket,
       "a\xff\xff"
       "b\r\n\xff\xfb\x01"
       "c\r\0d"s,
       "a\xff\xff"
       "b\r\xff\xfb\x01"
       "c\rd",
       "x\xffy", "x\xffy"},
  };
  for (const SocketKindCase& c : cases) {
    SCOPED_TRACE(c.label);
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    LinuxSerialKit kit;
    int16_t irq = 0;
    kit.SerialOpen(static_cast<int16_t>(fds[0]), irq, 8, 0, 1, 0, 0, c.useFossil);
    EXPECT_EQ(kit.GetMode(), c.mode);
    EXPECT_EQ(irq, 6484);
    Send(fds[1], c.typed);
    EXPECT_EQ(ReadAll(kit), c.read);
    kit.SerialSendString(c.sent);
    kit.Flush();
    EXPECT_EQ(Drain(fds[1]), c.wire);
    kit.SerialClose();
    // The socket stays the BBS's.
    EXPECT_EQ(fcntl(fds[0], F_GETFD), FD_CLOEXEC);
    close(fds[0]);
    close(fds[1]);
  }
}

TEST(LinuxSerialKit, SocketModeNeedsASocket) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  LinuxSerialKit kit;
  int16_t irq = 0;
  EXPECT_THROW(kit.SerialOpen(static_cast<int16_t>(fds[0]), irq, 8, 0, 1, 0, 0, 2), DoorFailure);
  EXPECT_THROW(kit.SerialOpen(30000, irq, 8, 0, 1, 0, 0, 2), DoorFailure);
  EXPECT_EQ(kit.GetMode(), LinuxSerialKit::Mode::kLocal);
  close(fds[0]);
  close(fds[1]);
}

TEST(LinuxSerialKit, HangupSignalIsALostCarrier) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  LinuxSerialKit kit;
  SignalFlags flags;
  kit.SetSignalFlags(&flags);
  int16_t irq = 0;
  kit.SerialOpen(static_cast<int16_t>(fds[0]), irq, 8, 0, 1, 0, 0, 2);
  EXPECT_EQ(kit.SerialCarrierLost(), 0);
  flags.hangup = 1;
  EXPECT_EQ(kit.SerialCarrierLost(), 1);
  kit.SerialClose();
  close(fds[0]);
  close(fds[1]);
}

// --- modes 0 and 1: serial device (a pty stands in) -----------------------------------------

void ExpectBit(tcflag_t flags, tcflag_t bit, bool set, const char* name) {
  EXPECT_EQ((flags & bit) != 0, set) << name;
}

TEST(LineSettings, FormatParityStopBitsAndFlow) {
  termios t{};
  t.c_lflag = ECHO | ICANON | ISIG;
  t.c_iflag = ICRNL | IXON;
  t.c_oflag = OPOST;
  ApplyLineSettings(t, 14400, 7, 2, 2, 2);
  EXPECT_EQ(cfgetospeed(&t), B19200);  // rounded up to a rate the system knows
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS7));
  ExpectBit(t.c_cflag, PARENB, true, "PARENB");
  ExpectBit(t.c_cflag, PARODD, false, "PARODD");
  ExpectBit(t.c_cflag, CSTOPB, true, "CSTOPB");
  ExpectBit(t.c_cflag, CRTSCTS, true, "CRTSCTS");
  ExpectBit(t.c_iflag, IXON, false, "IXON");
  ExpectBit(t.c_lflag, ECHO | ICANON | ISIG, false, "ECHO ICANON ISIG");
  ExpectBit(t.c_iflag, ICRNL, false, "ICRNL");
  ExpectBit(t.c_oflag, OPOST, false, "OPOST");

  ApplyLineSettings(t, 9600, 8, 1, 1, 1);
  EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  ExpectBit(t.c_cflag, PARENB | PARODD, true, "PARENB PARODD");
  ExpectBit(t.c_cflag, CSTOPB, false, "CSTOPB");
  ExpectBit(t.c_cflag, CRTSCTS, false, "CRTSCTS");
  ExpectBit(t.c_iflag, IXON | IXOFF, true, "IXON IXOFF");

  // Speed 0: speed and format stay as they were.
  termios before = t;
  ApplyLineSettings(t, 0, 7, 2, 2, 0);
  EXPECT_EQ(cfgetospeed(&t), B9600);
  EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB),
            before.c_cflag & (CSIZE | PARENB | PARODD | CSTOPB));
  ExpectBit(t.c_iflag, IXON, false, "IXON");
}

class PtyLink : public ::testing::Test {
 protected:
  void SetUp() override {
    int slave = -1;
    char name[128];
    ASSERT_EQ(openpty(&master_, &slave, name, nullptr, nullptr), 0);
    close(slave);
    setenv("QUILLTAG_DEVICE", name, 1);
  }
  void TearDown() override {
    kit_.SerialClose();
    if (master_ >= 0) close(master_);
    unsetenv("QUILLTAG_DEVICE");
  }
  termios Settings() const {
    termios t{};
    EXPECT_EQ(tcgetattr(master_, &t), 0);
    return t;
  }

  int master_ = -1;
  LinuxSerialKit kit_;
};

TEST_F(PtyLink, DirectModeAppliesTheSettingsAndKeepsIrq) {
  int16_t irq = 5;
  kit_.SerialOpen(2, irq, 8, 0, 2, 2400, 2, 0);
  EXPECT_EQ(irq, 5);
  EXPECT_EQ(kit_.GetMode(), LinuxSerialKit::Mode::kDevice);
  termios t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B2400);
  ExpectBit(t.c_cflag, CSTOPB, true, "CSTOPB");
  ExpectBit(t.c_cflag, CRTSCTS, true, "CRTSCTS");
  ExpectBit(t.c_iflag, IXON, false, "IXON");
  ExpectBit(t.c_lflag, ECHO | ICANON | ISIG, false, "ECHO ICANON ISIG");
  ExpectBit(t.c_iflag, ICRNL, false, "ICRNL");
  ExpectBit(t.c_oflag, OPOST, false, "OPOST");

  // Bytes pass untouched both ways.
  Send(master_, "hi\r\n\xff");
  EXPECT_EQ(ReadAll(kit_), "hi\r\n\xff");
  kit_.SerialSendString("x\xff\r\n");
  kit_.Flush();
  EXPECT_EQ(Drain(master_), "x\xff\r\n");
}

TEST_F(PtyLink, SpeedZeroLeavesTheSpeed) {
  termios t = Settings();
  cfsetspeed(&t, B1200);
  ASSERT_EQ(tcsetattr(master_, TCSANOW, &t), 0);
  int16_t irq = 0;
  kit_.SerialOpen(1, irq, 7, 2, 1, 0, 1, 0);
  t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B1200);
  ExpectBit(t.c_iflag, IXON | IXOFF, true, "IXON IXOFF");
  ExpectBit(t.c_lflag, ICANON, false, "ICANON");
}

TEST_F(PtyLink, FossilModeAnswersOnlyForStandardRates) {
  int16_t irq = 0;
  kit_.SerialOpen(1, irq, 8, 0, 1, 19200, 0, 1);
  EXPECT_EQ(irq, 6484);
  termios t = Settings();
  EXPECT_EQ(cfgetospeed(&t), B19200);
  kit_.SerialClose();

  irq = 7;
  kit_.SerialOpen(1, irq, 8, 0, 1, 14400, 0, 1);
  EXPECT_EQ(irq, 0);
  EXPECT_EQ(kit_.GetMode(), LinuxSerialKit::Mode::kLocal);
}

TEST_F(PtyLink, HangUpOfTheOtherSideIsALostCarrier) {
  int16_t irq = 0;
  kit_.SerialOpen(1, irq, 8, 0, 1, 9600, 0, 1);
  LinuxClock clock;
  clock.Watch(&kit_);
  EXPECT_EQ(kit_.SerialCarrierLost(), 0);
  close(master_);
  master_ = -1;
  clock.WaitForInput(30);
  EXPECT_EQ(kit_.SerialCarrierLost(), 1);
  // The hung-up device is no longer polled: later waits run to their time-out.
  for (int i = 0; i < 3; ++i) clock.WaitForInput(0.001);
  EXPECT_EQ(clock.GetStats().pollReady, 1u);
  kit_.SerialWatchCarrier(1);
  kit_.SerialSendString("gone");
  kit_.Flush();
}

TEST(LinuxSerialKit, DeviceThatCannotBeOpened) {
  unsetenv("QUILLTAG_DEVICE");
  LinuxSerialKit kit;
  int16_t irq = 0;
  try {
    kit.SerialOpen(200, irq, 8, 0, 1, 2400, 0, 0);
    FAIL() << "opened /dev/ttyS199";
  } catch (const DoorFailure& failure) {
    EXPECT_NE(std::string(failure.what()).find("/dev/ttyS199"), std::string::npos);
  }
  // Through a driver (mode 1) a port with no device is a port no driver answers for.
  irq = 3;
  kit.SerialOpen(200, irq, 8, 0, 1, 2400, 0, 1);
  EXPECT_EQ(irq, 0);
  EXPECT_EQ(kit.GetMode(), LinuxSerialKit::Mode::kLocal);
  setenv("QUILLTAG_DEVICE", "/nonexistent/ttyQT", 1);
  irq = 3;
  kit.SerialOpen(1, irq, 8, 0, 1, 2400, 0, 1);
  EXPECT_EQ(irq, 0);
  EXPECT_THROW(kit.SerialOpen(1, irq, 8, 0, 1, 2400, 0, 0), DoorFailure);

  // Not a serial device: refused directly, "no driver" through the FOSSIL path.
  setenv("QUILLTAG_DEVICE", "/dev/null", 1);
  EXPECT_THROW(kit.SerialOpen(1, irq, 8, 0, 1, 2400, 0, 0), DoorFailure);
  irq = 3;
  kit.SerialOpen(1, irq, 8, 0, 1, 2400, 0, 1);
  EXPECT_EQ(irq, 0);
  unsetenv("QUILLTAG_DEVICE");
}

// --- mode 3: standard input and output ------------------------------------------------------

class StdioLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe2(in_, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out_, O_CLOEXEC), 0);
    kit_.SetStdioFds(in_[0], out_[1]);
    kit_.SetOnStdioCaller([this] { ++handedOver_; });
    int16_t irq = 0;
    kit_.SerialOpen(1, irq, 8, 0, 1, 0, 0, 3);
    EXPECT_EQ(irq, 6484);
    EXPECT_EQ(handedOver_, 1);
  }
  void TearDown() override {
    kit_.SerialClose();
    for (int fd : {in_[0], in_[1], out_[0], out_[1]}) {
      if (fd >= 0) close(fd);
    }
  }

  int in_[2] = {-1, -1};
  int out_[2] = {-1, -1};
  int handedOver_ = 0;
  LinuxSerialKit kit_;
};

TEST_F(StdioLink, EnterJoinedNoTelnetAndEndOfInputIsALostCarrier) {
  Send(in_[1], "a\r\nb\r\0c\n\xff\xff"s);
  EXPECT_EQ(ReadAll(kit_), "a\rb\rc\n\xff\xff");
  kit_.SerialSendString("x\xff");
  kit_.Flush();
  EXPECT_EQ(Drain(out_[0]), "x\xff");

  close(in_[1]);
  in_[1] = -1;
  EXPECT_EQ(kit_.SerialCarrierLost(), 0);
  EXPECT_EQ(kit_.SerialCharsWaiting(), 0);
  EXPECT_EQ(kit_.SerialCarrierLost(), 1);
}

TEST_F(StdioLink, FailedWriteIsALostCarrier) {
  close(out_[0]);
  out_[0] = -1;
  kit_.SerialSendString("x");
  kit_.Flush();
  EXPECT_EQ(kit_.SerialCarrierLost(), 1);
}

struct FlushInputCase {
  const char* label;
  // Opens standard input as the caller left it, adding every descriptor opened to `opened`.
  std::function<int(std::vector<int>& opened)> openInput;
  bool endless;
};

// What waits when the line editor starts is dropped: type-ahead larger than one read takes in
// (all of it, none left in the kernel), and from a caller who never stops sending (standard input
// that never runs dry) the flush still ends, with nothing it took in left for the door to read.
TEST(LinuxSerialKit, FlushInputDropsAllTypeAheadAndEndsWhileTheCallerKeepsSending) {
  const FlushInputCase cases[] = {
      {"type-ahead larger than one read",
       [](std::vector<int>& opened) {
         int typed[2] = {-1, -1};
         if (pipe2(typed, O_CLOEXEC) != 0) return -1;
         opened.insert(opened.end(), {typed[0], typed[1]});
         constexpr int kTypeAhead = 200 * 1024;
         if (fcntl(typed[1], F_SETPIPE_SZ, 256 * 1024) < kTypeAhead) return -1;
         std::string keys(kTypeAhead, 'k');
         if (write(typed[1], keys.data(), keys.size()) != kTypeAhead) return -1;
         return typed[0];  // the caller stays connected, sending nothing more
       },
       false},
      {"a caller who never stops sending",
       [](std::vector<int>& opened) {
         int endless = open("/dev/zero", O_RDONLY | O_CLOEXEC);
         opened.push_back(endless);
         return endless;
       },
       true},
  };
  for (const FlushInputCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::vector<int> opened;
    int out[2] = {-1, -1};
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    opened.insert(opened.end(), {out[0], out[1]});
    int in = c.openInput(opened);
    if (in >= 0) {
      LinuxSerialKit kit;
      kit.SetStdioFds(in, out[1]);
      int16_t irq = 0;
      kit.SerialOpen(1, irq, 8, 0, 1, 0, 0, 3);
      EXPECT_EQ(kit.SerialCharsWaiting(), 1);
      kit.SerialFlushInput();
      EXPECT_FALSE(kit.HasBufferedInput());
      if (!c.endless) {
        EXPECT_EQ(ReadAll(kit), "") << "type-ahead left in the kernel";
      }
      EXPECT_EQ(kit.SerialCarrierLost(), 0);
    }
    for (int fd : opened) close(fd);
    ASSERT_GE(in, 0) << "could not open the caller's input";
  }
}

TEST(LinuxSerialKit, StdioTerminalInRawModeWhileOpen) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios cooked{};
  ASSERT_EQ(tcgetattr(slave, &cooked), 0);
  ASSERT_TRUE((cooked.c_lflag & ECHO) && (cooked.c_iflag & ICRNL));
  {
    LinuxSerialKit kit;
    kit.SetStdioFds(slave, slave);
    int16_t irq = 0;
    kit.SerialOpen(1, irq, 8, 0, 1, 0, 0, 3);
    termios raw{};
    ASSERT_EQ(tcgetattr(slave, &raw), 0);
    ExpectBit(raw.c_lflag, ECHO | ICANON | ISIG, false, "ECHO ICANON ISIG");
    ExpectBit(raw.c_iflag, ICRNL, false, "ICRNL");
    Send(master, "k\r");
    EXPECT_EQ(ReadAll(kit), "k\r");
    EXPECT_EQ(Drain(master), "");  // nothing echoed
  }                                // the kit's end is a way out too
  termios after{};
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_EQ(after.c_lflag, cooked.c_lflag);
  EXPECT_EQ(after.c_iflag, cooked.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked.c_oflag);
  close(master);
  close(slave);
}

// --- UTF-8 callers (/U) ---------------------------------------------------------------------

// Every record of a SOCK_SEQPACKET socket, one per write the other side made.
std::vector<std::string> Records(int fd) {
  std::vector<std::string> records;
  char buffer[65536];
  for (;;) {
    ssize_t n = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
    if (n <= 0) break;
    records.emplace_back(buffer, static_cast<size_t>(n));
  }
  return records;
}

// Some BBS packages decode each read from a door on its own: under /U no write may be larger than
// 4096 bytes or end inside a character. A sequenced-packet socket on standard output keeps each
// write as one record, as such a reader would see it.
TEST(LinuxSerialKit, Utf8OutputIsWrittenInWholeCharacters) {
  // A full-screen redraw of box-drawing and block characters (three UTF-8 bytes each) between
  // colour and cursor sequences: 6.3 KB in UTF-8, written with one flush.
  std::string redraw;
  for (int row = 1; row <= 25; ++row) {
    redraw += "\x1b[" + std::to_string(row) + ";1H\x1b[1;3" + std::to_string(row % 8) + "m";
    for (int col = 0; col < 80; ++col) redraw += "\xc4\xdb\xb0\xcd"[col % 4];
  }
  std::string expected;
  for (char c : redraw) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      expected += c;
    } else {
      AppendUtf8(expected, Cp437ToUnicode(byte));
    }
  }
  ASSERT_GT(expected.size(), kUtf8PieceLimit + 2000);

  for (bool utf8 : {true, false}) {
    SCOPED_TRACE(utf8 ? "with /U" : "without /U");
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, fds), 0);
    LinuxSerialKit kit;
    kit.SetStdioFds(fds[0], fds[0]);
    Utf8Link link{kit};
    link.SetActive(utf8);
    int16_t irq = 0;
    link.SerialOpen(1, irq, 8, 0, 1, 0, 0, 3);
    link.SerialSendString(redraw);
    link.Flush();
    std::vector<std::string> records = Records(fds[1]);
    std::string joined;
    for (const std::string& record : records) joined += record;
    if (utf8) {
      EXPECT_EQ(joined, expected);
      ASSERT_GE(records.size(), 2u);
      for (const std::string& record : records) {
        EXPECT_LE(record.size(), kUtf8PieceLimit);
        Utf8Decoder decoder;
        std::u32string decoded;
        for (char c : record) decoder.Feed(static_cast<uint8_t>(c), decoded);
        EXPECT_FALSE(decoder.Pending()) << "a character cut at the end of a write";
        EXPECT_EQ(decoded.find(U'\ufffd'), std::u32string::npos) << "a character cut at the start";
      }
    } else {
      EXPECT_EQ(joined, redraw);  // code page 437 bytes, as large a write as the link takes
    }
    link.SerialClose();
    close(fds[0]);
    close(fds[1]);
  }
}

}  // namespace
}  // namespace quilltag
