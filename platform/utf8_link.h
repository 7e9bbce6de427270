#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "platform/serial_kit.h"

namespace quilltag {

// A layer in front of the caller's link for a terminal that speaks UTF-8 (/U). While it is on,
// every byte the door sends goes out as its code page 437 character in UTF-8, and what the caller
// types is decoded from UTF-8 back into code page 437, so the door itself (wall file, log, local
// screen) only ever sees code page 437. ASCII passes both ways as it is, so escape sequences,
// carriage returns and other control bytes are untouched. A character the code page lacks is
// dropped, and so is one the code page shows only as the picture of a control byte (a typed
// arrow must not arrive as ESC). It may also decode the keys alone (SetKeysActive). While it is
// off, everything passes through unchanged.
class Utf8Link : public SerialKit {
 public:
  explicit Utf8Link(SerialKit& inner) : inner_(inner) {}

  // While on, the link below also writes in pieces that keep every character whole.
  void SetActive(bool on) {
    active_ = on;
    inner_.SetUtf8Pieces(on);
  }
  bool Active() const { return active_; }
  // While on, what the caller types is decoded from UTF-8 as above, and what the door sends
  // passes unchanged (code page 437): for a BBS that translates the door's output for a UTF-8
  // caller but hands the door the caller's keys as typed.
  // Such a BBS also serves CP437 callers from the same entry: a byte that does not start a valid
  // UTF-8 sequence (or a sequence that breaks off) is taken as the code page 437 keys it is.
  void SetKeysActive(bool on) { keysActive_ = on; }
  bool DecodesKeys() const { return active_ || keysActive_; }

  void SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t dataBits, int16_t parityCode,
                  int16_t stopBits, int32_t portSpeed, int16_t flowControl,
                  int16_t useFossil) override {
    inner_.SerialOpen(port, irqOrStatus, dataBits, parityCode, stopBits, portSpeed, flowControl,
                      useFossil);
  }
  void SerialClose() override { inner_.SerialClose(); }
  void SerialWatchCarrier(int16_t on) override { inner_.SerialWatchCarrier(on); }
  int SerialCarrierLost() override { return inner_.SerialCarrierLost(); }
  void SerialSendString(std::string_view text) override;
  // 1 only when a whole character is ready: a sequence that has not fully arrived waits.
  int SerialCharsWaiting() override;
  int SerialReadChar() override;
  void SerialFlushInput() override;
  void DropTypeAhead() override;
  void Flush() override { inner_.Flush(); }
  size_t OutputWaiting() const override { return inner_.OutputWaiting(); }
  bool OutputStalled() const override { return inner_.OutputStalled(); }
  bool IsLinkDescriptor(int fd) const override { return inner_.IsLinkDescriptor(fd); }
  void SetUtf8Pieces(bool on) override { inner_.SetUtf8Pieces(on); }
  void NoteLinkKind(int16_t useFossil) override { inner_.NoteLinkKind(useFossil); }

  int PollFd() const override { return inner_.PollFd(); }
  bool HasBufferedInput() const override {
    return readPos_ < ready_.size() || inner_.HasBufferedInput();
  }
  void OnPollHangup() override { inner_.OnPollHangup(); }
  int PollOutFd() const override { return inner_.PollOutFd(); }
  void OnPollWritable() override { inner_.OnPollWritable(); }
  void OnPollReadable() override { inner_.OnPollReadable(); }
  void OnPollQuiet() override { inner_.OnPollQuiet(); }

 private:
  // Keys alone: one byte from the caller, as UTF-8 when it is, else as code page 437.
  void TakeKeyByte(uint8_t byte);
  // The bytes of a sequence that did not come to a valid character, each as the CP437 key it is.
  void ReleaseHeldBytes();
  // A decoded character as the CP437 key it stands for, unless the code page lacks it or shows it
  // only as the picture of a control byte.
  void TakeCodePoint(char32_t cp);

  SerialKit& inner_;
  bool active_ = false;
  bool keysActive_ = false;
  Utf8Decoder decoder_;
  std::u32string decoded_;  // scratch for the decoder's output
  std::string ready_;       // code page 437 bytes decoded but not yet read
  size_t readPos_ = 0;
  std::string out_;        // scratch for the encoded output
  std::string held_;       // keys alone: the bytes of a UTF-8 sequence begun but not yet whole
  size_t heldLength_ = 0;  // the length its first byte announced
};

}  // namespace quilltag
