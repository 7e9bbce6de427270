/*
 * Opens a serial device non-blocking, applies the line settings to its termios and keeps it only
 * when the output speed really took. Reads and writes go through RunIo. CarrierLost reads the DCD
 * bit through TIOCMGET, no more often than kDcdInterval on the coarse monotonic clock, and only
 * when the device answered TIOCMGET when it was opened.
 */
#include "platform/linux/device_transport.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

#include "platform/failure.h"
#include "platform/linux/descriptor_io.h"

namespace quilltag {
namespace {

constexpr double kDcdInterval = 0.005;  // DCD is asked at most this often (seconds)

// Ascending, so SpeedFor takes the first rate at least as fast as the one asked for: 14400 gives
// B19200, and anything above 1500000 gives B1500000.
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

double CoarseSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

}  // namespace

void MakeRaw(termios& t) {
  t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  t.c_oflag &= ~OPOST;
  t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
}

void ApplyLineSettings(termios& t, int32_t speed, int dataBits, int parityCode, int stopBits,
                       int flowControl) {
  MakeRaw(t);
  t.c_cflag |= CREAD;
  if (speed > 0) {
    cfsetispeed(&t, SpeedFor(speed));
    cfsetospeed(&t, SpeedFor(speed));
    // Size, parity and stop bits are cleared before being set, so nothing left by an earlier user
    // of the device survives; a dataBits of 4 or 9 falls to CS8.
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

std::unique_ptr<DeviceTransport> DeviceTransport::Open(const std::string& path,
                                                       const LineSettings& settings) {
  int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) throw DoorFailure("cannot open serial device " + path + ": " + std::strerror(errno));
  termios wanted{};
  // tcgetattr fails on a descriptor that is no terminal, which is how a path that is no serial
  // device ends in null rather than an exception.
  bool took = tcgetattr(fd, &wanted) == 0;
  if (took) {
    ApplyLineSettings(wanted, settings.speed, settings.dataBits, settings.parityCode,
                      settings.stopBits, settings.flowControl);
    termios actual{};
    // tcsetattr reports success when any of the changes was made, so the speed is read back and
    // compared to catch a rate the driver did not take.
    took = tcsetattr(fd, TCSANOW, &wanted) == 0 && tcgetattr(fd, &actual) == 0 &&
           cfgetospeed(&actual) == cfgetospeed(&wanted);
  }
  if (!took) {
    close(fd);
    return nullptr;
  }
  return std::unique_ptr<DeviceTransport>(new DeviceTransport(fd));
}

DeviceTransport::DeviceTransport(int fd) : fd_(fd) {
  int bits = 0;
  // A pty answers TIOCMGET with an error, so modemLines_ stays false and CarrierLost reports loss
  // only when a hang-up was signalled.
  modemLines_ = ioctl(fd, TIOCMGET, &bits) == 0;
}

Transfer DeviceTransport::ReadSome(char* buffer, size_t size) {
  return RunIo([&] { return read(fd_, buffer, size); });
}

Transfer DeviceTransport::WriteSome(const char* data, size_t size) {
  return RunIo([&] { return write(fd_, data, size); });
}

bool DeviceTransport::CarrierLost(bool hangupSignalled) {
  if (hangupSignalled) return true;
  if (!modemLines_ || fd_ < 0) return false;
  double now = CoarseSeconds();
  // nextDcdCheck_ starts at 0, so the first call asks the line at once; a failing ioctl counts as
  // carrier present.
  if (now < nextDcdCheck_) return false;
  nextDcdCheck_ = now + kDcdInterval;
  int bits = 0;
  return ioctl(fd_, TIOCMGET, &bits) == 0 && (bits & TIOCM_CAR) == 0;
}

void DeviceTransport::Close() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

}  // namespace quilltag
