#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/clock.h"
#include "platform/linux/device_transport.h"
#include "platform/serial_kit.h"
#include "platform/signal_flags.h"
#include "platform/telnet_filter.h"
#include "platform/transport.h"

namespace quilltag {

// The caller's link on Linux. SerialOpen picks its transport by UseFossil:
//   port 0: a local session, every operation answers 0 or does nothing;
//   0, 1 (and values other than 2 and 3): a serial device driven through termios, /dev/ttyS<n-1>
//     for port n unless QUILLTAG_DEVICE names another; through a driver (any of them but 0) a
//     rate no driver takes or a device that is no serial device leaves irqOrStatus 0 (no driver
//     answered), and with 1 so does a device that does not exist;
//   2: the port number is a telnet socket inherited from the BBS;
//   3: the caller is on standard input and output;
//   4: the port number is a socket inherited from a BBS that speaks telnet to the caller itself
//      and hands the door plain bytes: nothing is taken for a telnet command and no 255 is
//      doubled (Enter sent as CR LF or CR NUL is still one CR).
// Output is held in a buffer and written without ever blocking: when it grows large, at Flush()
// (before every wait) and whenever the wait's poll finds room on the link (PollOutFd). A link
// that takes no byte of waiting output for kStallSeconds counts as a lost carrier
// (OutputStalled); its output is dropped from then on. At close a caller who still reads gets a
// moment to take the rest.
class LinuxSerialKit : public SerialKit {
 public:
  enum class Mode { kLocal, kDevice, kSocket, kStdio, kRawSocket };

  static constexpr double kStallSeconds = 120.0;

  LinuxSerialKit();
  LinuxSerialKit(const LinuxSerialKit&) = delete;
  LinuxSerialKit& operator=(const LinuxSerialKit&) = delete;
  ~LinuxSerialKit() override;

  // The door's clock, which times the stall limit (the monotonic clock when none is set).
  void SetClock(Clock* clock) { clock_ = clock; }
  // SIGHUP's flag: once set, the carrier is lost in every remote mode.
  void SetSignalFlags(const SignalFlags* flags) { signals_ = flags; }
  // Run when SerialOpen hands standard input and output to the caller, before any byte is sent,
  // so the console can give up the terminal.
  void SetOnStdioCaller(std::function<void()> hook) { onStdioCaller_ = std::move(hook); }
  // Run once the caller is known to be elsewhere than on standard input and output (a local
  // session, a serial device, a socket): from the description's link kind (NoteLinkKind) or at
  // SerialOpen, whether or not the link then opens. Until then a terminal on standard output may
  // be the caller's, and the console keeps off it.
  void SetOnCallerElsewhere(std::function<void()> hook) { onCallerElsewhere_ = std::move(hook); }
  // The descriptors mode 3 uses (standard input and output unless a test says otherwise).
  void SetStdioFds(int in, int out) {
    stdioIn_ = in;
    stdioOut_ = out;
  }

  Mode GetMode() const { return mode_; }

  void SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t dataBits, int16_t parityCode,
                  int16_t stopBits, int32_t portSpeed, int16_t flowControl,
                  int16_t useFossil) override;
  void SerialClose() override;
  void SerialWatchCarrier(int16_t on) override { watch_ = on != 0; }
  int SerialCarrierLost() override { return LostNow() ? 1 : 0; }
  void SerialSendString(std::string_view text) override;
  int SerialCharsWaiting() override;
  int SerialReadChar() override;
  void SerialFlushInput() override;
  // The prompt is the output queued since the door last read a byte. Some of it written: what
  // had arrived (read or waiting in the system) when that first write began is dropped. None of
  // it written yet: everything received until it begins to go out is dropped.
  void DropTypeAhead() override;
  void Flush() override;
  size_t OutputWaiting() const override { return out_.size(); }
  bool OutputStalled() const override { return stalled_; }
  bool IsLinkDescriptor(int fd) const override;
  void NoteLinkKind(int16_t useFossil) override;
  // Kept across SerialOpen and SerialClose: the UTF-8 layer sets it before the link opens.
  void SetUtf8Pieces(bool on) override { utf8Pieces_ = on; }

  int PollFd() const override;
  bool HasBufferedInput() const override { return readPos_ < pending_.size(); }
  void OnPollHangup() override;
  // Until the next wait the descriptor is known to hold nothing: reads are not tried.
  void OnPollQuiet() override {
    if (clock_ != nullptr) quietUntil_ = clock_->TimeMoves() + 1;
  }
  void OnPollReadable() override { quietUntil_ = 0; }
  int PollOutFd() const override;
  void OnPollWritable() override { Flush(); }

 private:
  // The one place a transport is chosen; null when the device answered nothing (a driver's
  // status of 0).
  std::unique_ptr<Transport> OpenTransport(int16_t port, int32_t speed, int dataBits,
                                           int parityCode, int stopBits, int flowControl,
                                           int16_t useFossil);
  void Reset();

  // Reads what the link has now, without blocking.
  void Pump();
  // The bytes waiting in the system to be read from the link.
  uint64_t InputWaitingInSystem() const;
  // At close: the rest of the output, for as long as the caller keeps taking it (briefly).
  void DrainBeforeClose();
  void EndOfInput();
  // Drops the output held back (the caller is gone).
  void DiscardOutput();
  // Asked before every run of characters shown, so the usual answer costs a few loads: the carrier
  // can only have gone by a hang-up signal, the line's own carrier detect, or the stall limit once
  // the time has moved on.
  bool LostNow() {
    if (lost_) return true;
    bool hangup = signals_ != nullptr && signals_->hangup != 0;
    if (!hangup && !watchesLine_ && (out_.empty() || !TimeMayHaveMoved())) return false;
    return CheckCarrier(hangup);
  }
  bool CheckCarrier(bool hangup);
  bool TimeMayHaveMoved() {
    if (clock_ == nullptr) return true;
    return clock_->TimeMoves() != stallCheckedAt_;
  }
  double Now();

  Mode mode_ = Mode::kLocal;
  std::unique_ptr<Transport> transport_;
  bool watchesLine_ = false;  // the transport's WatchesCarrierLine()
  int stdioIn_ = 0;
  int stdioOut_ = 1;

  bool watch_ = false;
  bool lost_ = false;
  bool inputEnded_ = false;  // end of input or hang-up: the descriptor is no longer polled
  bool stalled_ = false;
  double lastTaken_ = 0;         // when the link last took output, or output began to wait
  double lastTakenReal_ = 0;     // the same on the real monotonic clock
  uint64_t stallCheckedAt_ = 0;  // the clock's TimeMoves() when the stall limit was last checked
  // The clock's TimeMoves() during which the poll found nothing to read (0: none): the wait that
  // polled ends by moving the time once, and the next wait moves it again.
  uint64_t quietUntil_ = 0;

  std::optional<TelnetFilter> filter_;
  std::string pending_;  // decoded input not yet read
  size_t readPos_ = 0;
  // Type-ahead is what arrived before the output queued since the door last read a byte (the
  // prompt that answers it) began to go out. Counted since the link opened: bytes read from the
  // line (raw) and decoded into pending_, and output bytes that have left out_ (written or
  // dropped). The prompt begins at output byte promptStart_; when the first write carrying any of
  // it began, the input stood at answerRaw_ (including what waited in the system) and
  // answerDecoded_ (which follows as those bytes are read, reads stopping at answerRaw_).
  uint64_t rawArrived_ = 0;
  uint64_t decodedArrived_ = 0;
  uint64_t outGone_ = 0;
  uint64_t promptStart_ = 0;
  bool promptWritten_ = false;
  uint64_t answerRaw_ = 0;
  uint64_t answerDecoded_ = 0;
  // Raw input before this count is type-ahead, dropped as it is read (kForever: all of it, until
  // the prompt begins to go out).
  uint64_t dropRawBefore_ = 0;
  std::string out_;
  bool utf8Pieces_ = false;

  const SignalFlags* signals_ = nullptr;
  Clock* clock_ = nullptr;
  std::function<void()> onStdioCaller_;
  std::function<void()> onCallerElsewhere_;
};

}  // namespace quilltag
