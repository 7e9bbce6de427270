#pragma once

#include <cstddef>

namespace quilltag {

// What one read or write on the caller's link did: some bytes passed, nothing could pass just
// now (bytes 0, not ended), or the link is finished (end of input, a hang-up, a failure).
struct Transfer {
  size_t bytes = 0;
  bool ended = false;
};

// One way of reaching the caller (a serial device, an inherited socket, standard input and
// output). It moves raw bytes and never blocks; buffering, line coding and the carrier's
// bookkeeping belong to the serial kit above it.
class Transport {
 public:
  virtual ~Transport() = default;

  // Reads what has arrived, at most size bytes.
  virtual Transfer ReadSome(char* buffer, size_t size) = 0;
  // Writes as much of data as the link takes now.
  virtual Transfer WriteSome(const char* data, size_t size) = 0;
  // The descriptor to poll for input, and the one to poll for room to write.
  virtual int ReadFd() const = 0;
  virtual int WriteFd() const = 0;
  // True when the caller is gone as this line sees it, given whether a hang-up has been
  // signalled to the door (a local session has no caller to lose; a modem also drops its
  // carrier detect). Asked before every run of characters shown, so it must be cheap.
  virtual bool CarrierLost(bool hangupSignalled) { return hangupSignalled; }
  // True when the line itself can drop the carrier (a modem's carrier detect), so that
  // CarrierLost is worth asking without a hang-up signalled.
  virtual bool WatchesCarrierLine() const { return false; }
  // Gives back what was borrowed (terminal modes, descriptor flags) and closes what it opened.
  virtual void Close() = 0;
};

// The local session's line (port 0): nothing arrives, whatever is sent is dropped, no caller.
class LocalTransport : public Transport {
 public:
  Transfer ReadSome(char*, size_t) override { return {}; }
  Transfer WriteSome(const char*, size_t size) override { return {size, false}; }
  int ReadFd() const override { return -1; }
  int WriteFd() const override { return -1; }
  bool CarrierLost(bool) override { return false; }
  void Close() override {}
};

}  // namespace quilltag
