#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/transport.h"

struct _DCB;

namespace quilltag {

// A serial line's settings as the door-file description gives them.
struct CommSettings {
  int32_t speed = 0;  // 0 leaves the port's speed and framing as they are
  int dataBits = 8;
  int parityCode = 0;  // 0 none, 1 odd, 2 even
  int stopBits = 1;
  int flowControl = 0;  // bit 1 XON/XOFF, bit 2 RTS/CTS
};

// The device name of port n: \\.\COMn (the form that also reaches COM10 and above).
std::wstring CommPortName(int port);

// Puts the settings into a port's DCB: binary mode, the speed and framing (unless the speed is
// 0), XON/XOFF and RTS/CTS flow control as asked, DTR on so that the modem keeps the call.
void ApplyCommSettings(_DCB& dcb, const CommSettings& settings);

// A COM port (\\.\COMn): reads return at once with what has arrived, a wait on InputEvent wakes
// when a byte arrives or the carrier (RLSD) changes, and the carrier is the modem's RLSD line.
class CommPortTransport : public Transport {
 public:
  // Opens and sets up the port; nothing, with the reason in reason, when it cannot.
  static std::unique_ptr<CommPortTransport> Open(int port, const CommSettings& settings,
                                                 std::string& reason);
  ~CommPortTransport() override;

  Transfer ReadSome(char* buffer, size_t size) override;
  Transfer WriteSome(const char* data, size_t size) override;
  int ReadFd() const override { return -1; }
  int WriteFd() const override { return -1; }
  bool CarrierLost(bool hangupSignalled) override;
  bool WatchesCarrierLine() const override { return true; }
  void Close() override;

  // Signalled when a byte arrived or the modem's lines changed.
  void* InputEvent() const { return waitEvent_; }

 private:
  CommPortTransport() = default;
  void ArmWait();

  void* port_ = nullptr;
  void* waitEvent_ = nullptr;
  void* ioEvent_ = nullptr;
  struct PendingWait;
  std::unique_ptr<PendingWait> pending_;
};

}  // namespace quilltag
