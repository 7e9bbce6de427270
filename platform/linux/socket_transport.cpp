#include "platform/linux/socket_transport.h"

#include <sys/socket.h>
#include <sys/stat.h>

#include <string>

#include "platform/failure.h"
#include "platform/linux/descriptor_io.h"

namespace quilltag {

std::unique_ptr<SocketTransport> SocketTransport::Open(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISSOCK(st.st_mode)) {
    throw DoorFailure("not a socket handle: " + std::to_string(fd));
  }
  return std::unique_ptr<SocketTransport>(new SocketTransport(fd));
}

Transfer SocketTransport::ReadSome(char* buffer, size_t size) {
  return RunIo([&] { return recv(fd_, buffer, size, MSG_DONTWAIT); });
}

Transfer SocketTransport::WriteSome(const char* data, size_t size) {
  return RunIo([&] { return send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL); });
}

}  // namespace quilltag
