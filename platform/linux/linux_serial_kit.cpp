#include "platform/linux/linux_serial_kit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <utility>

#include "platform/failure.h"

namespace quilltag {
namespace {

constexpr int16_t kDriverAnswered = 6484;
constexpr size_t kFlushAt = 8192;          // output held back before it is written anyway
constexpr size_t kMaxPending = 64 * 1024;  // decoded input held before the rest waits in the kernel
constexpr double kDcdInterval = 0.005;     // DCD is asked at most this often (seconds)
// At close, output still waiting is given up once the caller has taken nothing for this long,
// and in any case after the longer time, so that a session due to end ends at once.
constexpr double kCloseQuietSeconds = 0.25;
constexpr double kCloseMostSeconds = 2.0;

constexpr std::array<std::pair<int32_t, speed_t>, 25> kSpeeds = {{
    {50, B50},           {75, B75},         {110, B110},         {134, B134},
    {150, B150},         {200, B200},       {300, B300},         {600, B600},
    {1200, B1200},       {1800, B1800},     {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},   {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400}, {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600}, {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000},
}};

speed_t SpeedFor(int32_t bps) {
  for (auto [rate, code] : kSpeeds) {
    if (bps <= rate) return code;
  }
  return kSpeeds.back().second;
}

bool FossilRate(int32_t speed) {
  for (int32_t rate : {0, 300, 1200, 2400, 4800, 9600, 19200, 38400}) {
    if (speed == rate) return true;
  }
  return false;
}

// Raw bytes both ways; the character format (c_cflag) is left to the caller.
void MakeRaw(termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

double CoarseSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

void ApplyLineSettings(termios& t, int32_t speed, int dataBits, int parityCode, int stopBits,
                       int flowControl) {
  MakeRaw(t);
  t.c_cflag |= CREAD;
  if (speed > 0) {
    cfsetispeed(&t, SpeedFor(speed));
    cfsetospeed(&t, SpeedFor(speed));
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB);
    t.c_cflag |= dataBits == 5 ? CS5 : dataBits == 6 ? CS6 : dataBits == 7 ? CS7 : CS8;
    if (parityCode == 1) t.c_cflag |= PARENB | PARODD;
    if (parityCode == 2) t.c_cflag |= PARENB;
    if (stopBits == 2) t.c_cflag |= CSTOPB;
  }
  if ((flowControl & 1) != 0) {
    t.c_iflag |= IXON | IXOFF;
  } else {
    t.c_iflag &= ~(IXON | IXOFF);
  }
  if ((flowControl & 2) != 0) {
    t.c_cflag |= CRTSCTS;
  } else {
    t.c_cflag &= ~CRTSCTS;
  }
}

LinuxSerialKit::~LinuxSerialKit() {
  SerialClose();
}

void LinuxSerialKit::Reset() {
  mode_ = Mode::kLocal;
  inFd_ = outFd_ = -1;
  ownsFd_ = false;
  watch_ = lost_ = inputEnded_ = modemLines_ = stalled_ = false;
  outIsSocket_ = false;
  filter_.reset();
  pending_.clear();
  readPos_ = 0;
  std::string().swap(out_);
}

void LinuxSerialKit::SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t dataBits,
                                int16_t parityCode, int16_t stopBits, int32_t portSpeed,
                                int16_t flowControl, int16_t useFossil) {
  SerialClose();
  if (port <= 0) return;  // a local session
  switch (useFossil) {
    case 0:
      OpenDevice(port, portSpeed, dataBits, parityCode, stopBits, flowControl, false, irqOrStatus);
      break;
    case 2:
      OpenSocket(port);
      irqOrStatus = kDriverAnswered;
      break;
    case 3:
      OpenStdio();
      irqOrStatus = kDriverAnswered;
      break;
    default:
      // A rate no driver can be set to is refused before the device is touched.
      if (!FossilRate(portSpeed)) {
        irqOrStatus = 0;
        return;
      }
      OpenDevice(port, portSpeed, dataBits, parityCode, stopBits, flowControl, true, irqOrStatus);
      break;
  }
}

void LinuxSerialKit::OpenDevice(int16_t port, int32_t speed, int dataBits, int parityCode,
                                int stopBits, int flowControl, bool fossil, int16_t& irqOrStatus) {
  const char* named = std::getenv("QUILLTAG_DEVICE");
  std::string path = named != nullptr && *named != '\0' ? std::string(named)
                                                        : "/dev/ttyS" + std::to_string(port - 1);
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw DoorFailure("cannot open serial device " + path);

  termios wanted{};
  bool took = tcgetattr(fd, &wanted) == 0;
  if (took) {
    ApplyLineSettings(wanted, speed, dataBits, parityCode, stopBits, flowControl);
    termios actual{};
    took = tcsetattr(fd, TCSANOW, &wanted) == 0 && tcgetattr(fd, &actual) == 0 &&
           cfgetospeed(&actual) == cfgetospeed(&wanted);
  }
  if (!took) {
    close(fd);
    if (!fossil) throw DoorFailure("not a serial device: " + path);
    irqOrStatus = 0;
    return;
  }

  mode_ = Mode::kDevice;
  inFd_ = outFd_ = fd;
  ownsFd_ = true;
  int bits = 0;
  modemLines_ = ioctl(fd, TIOCMGET, &bits) == 0;
  nextDcdCheck_ = 0;
  if (fossil) irqOrStatus = kDriverAnswered;
}

void LinuxSerialKit::OpenSocket(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    throw DoorFailure("not a socket handle: " + std::to_string(fd));
  }
  mode_ = Mode::kSocket;
  inFd_ = outFd_ = fd;
  outIsSocket_ = true;
  filter_.emplace(true);
}

void LinuxSerialKit::OpenStdio() {
  if (onStdioCaller_) onStdioCaller_();
  mode_ = Mode::kStdio;
  inFd_ = stdioIn_;
  OpenStdioOutput();
  filter_.emplace(false);
  // A write to a closed pipe must fail, not end the program.
  struct sigaction current {};
  if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    signal(SIGPIPE, SIG_IGN);
  }
  termios t{};
  if (isatty(inFd_) && tcgetattr(inFd_, &t) == 0) {
    savedStdin_ = t;
    MakeRaw(t);
    tcsetattr(inFd_, TCSANOW, &t);
  }
}

// A caller who stops reading must not hold the door inside write(), yet the descriptor's flags
// are shared with the BBS that handed it over: a pipe or terminal is opened again for this door
// alone, non-blocking; only when that fails are the shared flags changed, and put back at close.
void LinuxSerialKit::OpenStdioOutput() {
  outFd_ = stdioOut_;
  struct stat st {};
  if (fstat(stdioOut_, &st) != 0 || S_ISREG(st.st_mode)) return;
  if (S_ISSOCK(st.st_mode)) {
    outIsSocket_ = true;
    return;
  }
  std::string self = "/proc/self/fd/" + std::to_string(stdioOut_);
  int fd = open(self.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat reopened {};
  if (fd >= 0 && fstat(fd, &reopened) == 0 && reopened.st_dev == st.st_dev &&
      reopened.st_ino == st.st_ino) {
    outFd_ = ownedOutFd_ = fd;
    return;
  }
  if (fd >= 0) close(fd);
  int flags = fcntl(stdioOut_, F_GETFL);
  if (flags >= 0 && (flags & O_NONBLOCK) == 0 &&
      fcntl(stdioOut_, F_SETFL, flags | O_NONBLOCK) == 0) {
    restoreOutFlags_ = flags;
  }
}

void LinuxSerialKit::RestoreStdioOutput() {
  if (ownedOutFd_ >= 0) close(ownedOutFd_);
  ownedOutFd_ = -1;
  if (restoreOutFlags_ >= 0) fcntl(stdioOut_, F_SETFL, restoreOutFlags_);
  restoreOutFlags_ = -1;
}

void LinuxSerialKit::RestoreStdin() {
  if (!savedStdin_) return;
  tcsetattr(inFd_, TCSANOW, &*savedStdin_);
  savedStdin_.reset();
}

void LinuxSerialKit::SerialClose() {
  if (mode_ == Mode::kLocal) return;
  DrainBeforeClose();
  RestoreStdin();
  RestoreStdioOutput();
  if (ownsFd_) close(inFd_);
  Reset();
}

void LinuxSerialKit::DrainBeforeClose() {
  double start = CoarseSeconds();
  for (;;) {
    Flush();
    if (out_.empty() || lost_) break;
    if (signals_ != nullptr && (signals_->hangup != 0 || signals_->terminate != 0)) break;
    // A caller who has taken nothing for a while (already before the close) gets no more time.
    double until = std::min(lastTakenReal_ + kCloseQuietSeconds, start + kCloseMostSeconds);
    double now = CoarseSeconds();
    if (now >= until) break;
    pollfd p{outFd_, POLLOUT, 0};
    poll(&p, 1, static_cast<int>((until - now) * 1000.0) + 1);
  }
  std::string().swap(out_);
}

double LinuxSerialKit::Now() {
  return clock_ != nullptr ? clock_->MonotonicSeconds() : CoarseSeconds();
}

bool LinuxSerialKit::IsLinkDescriptor(int fd) const {
  if (mode_ == Mode::kLocal || fd < 0) return false;
  struct stat asked {};
  if (fstat(fd, &asked) != 0) return false;
  for (int linkFd : {inFd_, outFd_}) {
    struct stat st {};
    if (fstat(linkFd, &st) == 0 && st.st_dev == asked.st_dev && st.st_ino == asked.st_ino) {
      return true;
    }
  }
  return false;
}

bool LinuxSerialKit::LostNow() {
  if (signals_ != nullptr && signals_->hangup != 0) lost_ = true;
  if (!lost_ && !out_.empty() && Now() - lastTaken_ >= kStallSeconds) {
    // The caller has taken nothing for the stall limit: a lost carrier, and what waits for them
    // is dropped, as is everything sent from now on.
    stalled_ = lost_ = true;
    std::string().swap(out_);
  }
  if (!lost_ && modemLines_) {
    double now = CoarseSeconds();
    if (now >= nextDcdCheck_) {
      nextDcdCheck_ = now + kDcdInterval;
      int bits = 0;
      if (ioctl(inFd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) == 0) lost_ = true;
    }
  }
  return lost_;
}

int LinuxSerialKit::SerialCarrierLost() {
  if (mode_ == Mode::kLocal) return 0;
  return LostNow() ? 1 : 0;
}

void LinuxSerialKit::EndOfInput() {
  inputEnded_ = true;
  lost_ = true;
}

int LinuxSerialKit::PollFd() const {
  return mode_ == Mode::kLocal || inputEnded_ ? -1 : inFd_;
}

int LinuxSerialKit::PollOutFd() const {
  return mode_ == Mode::kLocal || out_.empty() ? -1 : outFd_;
}

void LinuxSerialKit::OnPollHangup() {
  Pump();  // what arrived before the hang-up is still the caller's
  EndOfInput();
}

ssize_t LinuxSerialKit::ReadSome(char* buffer, size_t size) {
  switch (mode_) {
    case Mode::kSocket:
      return recv(inFd_, buffer, size, MSG_DONTWAIT);
    case Mode::kStdio: {
      // Standard input may be blocking: read only what poll says is there.
      pollfd p{inFd_, POLLIN, 0};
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
      return read(inFd_, buffer, size);
    }
    default:
      return read(inFd_, buffer, size);
  }
}

void LinuxSerialKit::Pump() {
  if (mode_ == Mode::kLocal || inputEnded_) return;
  if (readPos_ == pending_.size()) {
    pending_.clear();
    readPos_ = 0;
  }
  char buffer[4096];
  while (pending_.size() - readPos_ < kMaxPending) {
    ssize_t n = ReadSome(buffer, sizeof buffer);
    if (n > 0) {
      std::string_view bytes(buffer, static_cast<size_t>(n));
      if (filter_) {
        filter_->Decode(bytes, pending_);
      } else {
        pending_.append(bytes);
      }
      if (static_cast<size_t>(n) < sizeof buffer) return;
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    EndOfInput();  // end of input, a hung-up terminal (EIO) or a failed socket
    return;
  }
}

int LinuxSerialKit::SerialCharsWaiting() {
  if (mode_ == Mode::kLocal) return 0;
  if (!HasBufferedInput()) Pump();
  return HasBufferedInput() ? 1 : 0;
}

int LinuxSerialKit::SerialReadChar() {
  if (mode_ == Mode::kLocal) return 0;
  if (!HasBufferedInput()) Pump();
  if (!HasBufferedInput()) return 0;
  return static_cast<uint8_t>(pending_[readPos_++]);
}

void LinuxSerialKit::SerialFlushInput() {
  if (mode_ == Mode::kLocal) return;
  // Bounded, so that a caller who never stops sending cannot hold the door here.
  for (int rounds = 0; rounds < 64; ++rounds) {
    pending_.clear();
    readPos_ = 0;
    Pump();
    if (pending_.empty()) return;
  }
  pending_.clear();
  readPos_ = 0;
}

void LinuxSerialKit::SerialSendString(std::string_view text) {
  if (mode_ == Mode::kLocal || text.empty() || stalled_) return;
  if (watch_ && LostNow()) return;
  if (out_.empty()) {
    lastTaken_ = Now();  // the stall limit counts from here
    lastTakenReal_ = CoarseSeconds();
  }
  if (filter_) {
    filter_->Encode(text, out_);
  } else {
    out_.append(text);
  }
  if (out_.size() >= kFlushAt) Flush();
}

ssize_t LinuxSerialKit::WriteSome(const char* data, size_t size) {
  if (outIsSocket_) return send(outFd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
  return write(outFd_, data, size);
}

void LinuxSerialKit::Flush() {
  if (mode_ == Mode::kLocal || out_.empty()) return;
  size_t done = 0;
  while (done < out_.size() && !(watch_ && LostNow())) {
    ssize_t n = WriteSome(out_.data() + done, out_.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;  // the rest waits for room
    lost_ = true;  // EPIPE, EIO, ECONNRESET, ...: the caller is gone
    break;
  }
  if (lost_) {
    std::string().swap(out_);
    return;
  }
  if (done > 0) {
    lastTaken_ = Now();
    lastTakenReal_ = CoarseSeconds();
    out_.erase(0, done);
  }
}

}  // namespace quilltag
