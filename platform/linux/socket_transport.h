#pragma once

#include <memory>

#include "platform/transport.h"

namespace quilltag {

// A connected socket inherited from the BBS. It stays the BBS's: closing the link leaves it
// open. Writes never raise SIGPIPE; a peer that closes or a failed socket ends the link.
class SocketTransport : public Transport {
 public:
  // Throws DoorFailure when fd is not a socket.
  static std::unique_ptr<SocketTransport> Open(int fd);

  Transfer ReadSome(char* buffer, size_t size) override;
  Transfer WriteSome(const char* data, size_t size) override;
  int ReadFd() const override { return fd_; }
  int WriteFd() const override { return fd_; }
  void Close() override { fd_ = -1; }

 private:
  explicit SocketTransport(int fd) : fd_(fd) {}

  int fd_;
};

}  // namespace quilltag
