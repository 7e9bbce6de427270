#pragma once

namespace quilltag {

// Something the platform's blocking wait watches for input: the local keyboard, the caller's link.
class InputSource {
 public:
  virtual ~InputSource() = default;
  // File descriptor to poll for readability, or -1 when there is none.
  virtual int PollFd() const { return -1; }
  // True when input is already buffered in user space (so the wait must not block).
  virtual bool HasBufferedInput() const { return false; }
  // Called when the poll reports hang-up or error on PollFd(), so the source can stop watching.
  virtual void OnPollHangup() {}
  // File descriptor to poll for room to write while output waits to be sent, or -1 when none
  // waits.
  virtual int PollOutFd() const { return -1; }
  // Called when the poll reports room on PollOutFd(): writes what the descriptor takes now.
  virtual void OnPollWritable() {}
  // Called when the poll reports PollFd() readable, for a source that drains its own descriptor.
  virtual void OnPollReadable() {}
  // Called when the poll watched PollFd() and it had nothing to read.
  virtual void OnPollQuiet() {}
};

}  // namespace quilltag
