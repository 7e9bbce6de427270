#include "platform/windows/comm_port_transport.h"

#include <windows.h>

#include <algorithm>

#include "platform/windows/wide_text.h"

namespace quilltag {

// The comm event wait in flight: the mask it fills and its overlapped state.
struct CommPortTransport::PendingWait {
  OVERLAPPED overlapped{};
  DWORD mask = 0;
  bool inFlight = false;
};

std::wstring CommPortName(int port) {
  return L"\\\\.\\COM" + std::to_wstring(port);
}

void ApplyCommSettings(DCB& dcb, const CommSettings& settings) {
  dcb.fBinary = TRUE;
  dcb.fNull = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  if (settings.speed > 0) {
    dcb.BaudRate = static_cast<DWORD>(settings.speed);
    dcb.ByteSize = static_cast<BYTE>(std::clamp(settings.dataBits, 5, 8));
    dcb.Parity = settings.parityCode == 1   ? ODDPARITY
                 : settings.parityCode == 2 ? EVENPARITY
                                            : NOPARITY;
    dcb.fParity = settings.parityCode == 1 || settings.parityCode == 2;
    dcb.StopBits = settings.stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
  }
  bool xonXoff = (settings.flowControl & 1) != 0;
  dcb.fOutX = xonXoff;
  dcb.fInX = xonXoff;
  bool rtsCts = (settings.flowControl & 2) != 0;
  dcb.fOutxCtsFlow = rtsCts;
  dcb.fRtsControl = rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
  dcb.fOutxDsrFlow = FALSE;
  dcb.fDsrSensitivity = FALSE;
}

std::unique_ptr<CommPortTransport> CommPortTransport::Open(int port, const CommSettings& settings,
                                                           std::string& reason) {
  std::wstring name = CommPortName(port);
  HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OVERLAPPED, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    reason = "cannot open " + NarrowText(name) + ": " + SystemMessage(GetLastError());
    return nullptr;
  }
  std::unique_ptr<CommPortTransport> transport(new CommPortTransport);
  transport->port_ = handle;
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  if (!GetCommState(handle, &dcb)) {
    reason =
        "cannot read the settings of " + NarrowText(name) + ": " + SystemMessage(GetLastError());
    return nullptr;
  }
  ApplyCommSettings(dcb, settings);
  // Reads return at once with what has arrived; writes wait until the bytes are out.
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;
  if (!SetCommState(handle, &dcb) || !SetCommTimeouts(handle, &timeouts) ||
      !SetCommMask(handle, EV_RXCHAR | EV_RLSD)) {
    reason = "cannot set up " + NarrowText(name) + ": " + SystemMessage(GetLastError());
    return nullptr;
  }
  transport->waitEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  transport->ioEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  transport->pending_ = std::make_unique<PendingWait>();
  transport->ArmWait();
  return transport;
}

CommPortTransport::~CommPortTransport() {
  Close();
}

// A comm event wait in flight signals waitEvent_ when a byte arrives or the carrier changes.
void CommPortTransport::ArmWait() {
  if (pending_->inFlight) {
    DWORD ignored = 0;
    if (!GetOverlappedResult(port_, &pending_->overlapped, &ignored, FALSE)) return;
    pending_->inFlight = false;
  }
  ResetEvent(waitEvent_);
  pending_->overlapped = OVERLAPPED{};
  pending_->overlapped.hEvent = waitEvent_;
  if (WaitCommEvent(port_, &pending_->mask, &pending_->overlapped)) {
    SetEvent(waitEvent_);
  } else if (GetLastError() == ERROR_IO_PENDING) {
    pending_->inFlight = true;
  } else {
    // The port refuses to wait: the door's wait then wakes at every turn, as with input.
    SetEvent(waitEvent_);
  }
}

Transfer CommPortTransport::ReadSome(char* buffer, size_t size) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = ioEvent_;
  DWORD got = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 16));
  if (!ReadFile(port_, buffer, want, &got, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING ||
        !GetOverlappedResult(port_, &overlapped, &got, TRUE)) {
      return {0, true};
    }
  }
  if (got == 0) ArmWait();
  return {got, false};
}

Transfer CommPortTransport::WriteSome(const char* data, size_t size) {
  OVERLAPPED overlapped{};
  overlapped.hEvent = ioEvent_;
  DWORD put = 0;
  DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1 << 16));
  if (!WriteFile(port_, data, want, &put, &overlapped)) {
    if (GetLastError() != ERROR_IO_PENDING ||
        !GetOverlappedResult(port_, &overlapped, &put, TRUE)) {
      return {0, true};
    }
  }
  return {put, false};
}

bool CommPortTransport::CarrierLost(bool hangupSignalled) {
  if (hangupSignalled) return true;
  DWORD status = 0;
  if (!GetCommModemStatus(port_, &status)) return true;
  return (status & MS_RLSD_ON) == 0;
}

void CommPortTransport::Close() {
  if (port_ != nullptr) {
    // Calls off the comm event wait in flight before the port goes.
    SetCommMask(port_, 0);
    if (pending_ && pending_->inFlight) {
      DWORD ignored = 0;
      CancelIoEx(port_, &pending_->overlapped);
      GetOverlappedResult(port_, &pending_->overlapped, &ignored, TRUE);
    }
    CloseHandle(port_);
    port_ = nullptr;
  }
  if (waitEvent_ != nullptr) CloseHandle(waitEvent_);
  if (ioEvent_ != nullptr) CloseHandle(ioEvent_);
  waitEvent_ = ioEvent_ = nullptr;
}

}  // namespace quilltag
