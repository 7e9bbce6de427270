#pragma once

#include <cstdint>
#include <memory>

#include "platform/transport.h"

namespace quilltag {

// The caller's link that a Windows BBS hands the door as a handle (line 2 of DOOR32.SYS): a
// socket driven through Winsock, or, where Winsock refuses the handle (an inherited socket under
// Wine; a pipe that a BBS hands for an SSH caller), a file handle read by a thread of its own and
// written with WriteFile. Nothing is ever written to find out which it is.
class HandleTransport : public Transport {
 public:
  // Takes the handle over; Close gives it back to the system.
  explicit HandleTransport(uintptr_t handle);
  // Standard input and output (link kind 3): two handles, read and written as files; they are
  // the process's own and are left open at Close.
  HandleTransport(uintptr_t input, uintptr_t output);
  ~HandleTransport() override;

  Transfer ReadSome(char* buffer, size_t size) override;
  Transfer WriteSome(const char* data, size_t size) override;
  // There are no descriptors to poll on Windows: the door's wait takes InputEvent.
  int ReadFd() const override { return -1; }
  int WriteFd() const override { return -1; }
  bool CarrierLost(bool hangupSignalled) override { return hangupSignalled || ended_; }
  void Close() override;

  // Set while input may be waiting or the link has ended (a manual-reset event handle).
  void* InputEvent() const;
  // True when the handle is driven through Winsock, false when as a file.
  bool ThroughWinsock() const { return throughWinsock_; }

 private:
  struct FileReader;
  uintptr_t handle_;
  // Where the bytes for the caller go: the link's handle, or standard output.
  uintptr_t output_;
  bool ownsHandles_ = true;
  void* event_ = nullptr;
  bool throughWinsock_ = false;
  bool ended_ = false;
  std::unique_ptr<FileReader> reader_;

  void StartReader();
};

}  // namespace quilltag
