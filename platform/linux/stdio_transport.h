#pragma once

#include <termios.h>

#include <optional>

#include "platform/transport.h"

namespace quilltag {

// The caller on standard input and output (or the descriptors a test gives). A terminal on the
// input side is put in raw mode while the link is open. End of input or a failed write ends the
// link; a write to a closed pipe fails instead of ending the program.
class StdioTransport : public Transport {
 public:
  StdioTransport(int in, int out);
  ~StdioTransport() override { Close(); }
  StdioTransport(const StdioTransport&) = delete;
  StdioTransport& operator=(const StdioTransport&) = delete;

  Transfer ReadSome(char* buffer, size_t size) override;
  Transfer WriteSome(const char* data, size_t size) override;
  int ReadFd() const override { return in_; }
  int WriteFd() const override { return writeFd_; }
  void Close() override;

 private:
  void OpenOutput();

  int in_;
  int out_;
  int writeFd_;
  bool open_ = true;
  bool outIsSocket_ = false;
  int ownedOutFd_ = -1;       // standard output opened again, non-blocking
  int restoreOutFlags_ = -1;  // standard output's flags, when they had to be changed
  std::optional<termios> savedIn_;
};

}  // namespace quilltag
