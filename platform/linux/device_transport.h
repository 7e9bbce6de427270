#pragma once

#include <termios.h>

#include <cstdint>
#include <memory>
#include <string>

#include "platform/transport.h"

namespace quilltag {

// Raw bytes both ways on a terminal: no echo, no line editing, no translation, no signals from
// keys. The character format (c_cflag) is left alone.
void MakeRaw(termios& t);

// Applies the line settings of the caller's serial device to a termios: raw bytes both ways,
// flow control (bit 0 XON/XOFF, bit 1 CTS/RTS) and, for a speed other than 0, the speed (rounded
// up to the next rate the system knows), parity (1 odd, 2 even, else none), data bits (5-7, else
// 8) and stop bits (2, else 1). Speed 0 leaves speed and character format alone.
void ApplyLineSettings(termios& t, int32_t speed, int dataBits, int parityCode, int stopBits,
                       int flowControl);

struct LineSettings {
  int32_t speed = 0;
  int dataBits = 8;
  int parityCode = 0;
  int stopBits = 1;
  int flowControl = 0;
};

// A serial device driven through termios, opened non-blocking. The carrier is the modem's DCD
// line where the device has modem lines (asked at most every few milliseconds); a device without
// them (a pty) ends the link when its other side hangs up.
class DeviceTransport : public Transport {
 public:
  // Opens and configures the device. Throws DoorFailure when it cannot be opened; returns null
  // when it is no serial device or does not take the settings.
  static std::unique_ptr<DeviceTransport> Open(const std::string& path,
                                               const LineSettings& settings);
  ~DeviceTransport() override { Close(); }

  Transfer ReadSome(char* buffer, size_t size) override;
  Transfer WriteSome(const char* data, size_t size) override;
  int ReadFd() const override { return fd_; }
  int WriteFd() const override { return fd_; }
  bool CarrierLost(bool hangupSignalled) override;
  bool WatchesCarrierLine() const override { return modemLines_; }
  void Close() override;

 private:
  explicit DeviceTransport(int fd);

  int fd_;
  bool modemLines_ = false;
  double nextDcdCheck_ = 0;
};

}  // namespace quilltag
