#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/input_source.h"

namespace quilltag {

// The caller's link: the eight operations of the serial kit that the door calls.
class SerialKit : public InputSource {
 public:
  // Opens the link. Port 0 opens nothing and leaves irqOrStatus alone. With useFossil non-zero
  // the driver's answer goes into irqOrStatus (6484 when it answered). Throws DoorFailure when
  // the device cannot be opened.
  virtual void SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t dataBits, int16_t parityCode,
                          int16_t stopBits, int32_t portSpeed, int16_t flowControl,
                          int16_t useFossil) = 0;
  // Releases the port.
  virtual void SerialClose() = 0;
  // With 1: output is skipped, never waited for, once the carrier is gone.
  virtual void SerialWatchCarrier(int16_t on) = 0;
  // Non-zero when the caller's carrier is gone; 0 while present and in a local session.
  // Cheap enough to ask before every character (no system call).
  virtual int SerialCarrierLost() = 0;
  // Sends the bytes in order; nothing in a local session.
  virtual void SerialSendString(std::string_view text) = 0;
  // 1 when at least one byte from the caller can be read, else 0 (0 in a local session).
  virtual int SerialCharsWaiting() = 0;
  // Removes and returns the next byte (0-255); called only after SerialCharsWaiting answered 1.
  virtual int SerialReadChar() = 0;
  // Discards every byte received so far.
  virtual void SerialFlushInput() = 0;
  // Discards what the caller typed before the prompt (what the door has sent since it last read
  // a byte) began to reach them, and keeps everything typed once it did, however the link holds
  // its output back: nothing typed in answer to a prompt is lost. By default (a link with no
  // caller) everything received so far.
  virtual void DropTypeAhead() { SerialFlushInput(); }
  // Writes out what the link takes now of the output it holds back, without waiting; run before
  // every wait. At close the link waits a moment for a caller who is still reading.
  virtual void Flush() {}
  // Bytes of output held back because the link has not taken them yet.
  virtual size_t OutputWaiting() const { return 0; }
  // True when the descriptor is the caller's connection (the same open file or terminal), so
  // that nothing meant for the sysop is written to it.
  virtual bool IsLinkDescriptor(int /*fd*/) const { return false; }
  // True once the carrier counts as lost because the caller took no byte of waiting output for
  // the stall limit (as opposed to a hang-up).
  virtual bool OutputStalled() const { return false; }
  // Told the link kind (UseFossil) the door-file description names, as soon as it is read and
  // before the drop file gives the port: 3 puts the caller on standard input and output, any
  // other kind elsewhere. Nothing is opened.
  virtual void NoteLinkKind(int16_t /*useFossil*/) {}
  // With true, each write to the link holds at most kUtf8PieceLimit bytes and ends at a UTF-8
  // character boundary (platform/utf8_pieces.h): the UTF-8 layer asks for it while it is on.
  virtual void SetUtf8Pieces(bool /*on*/) {}
};

// The local session's link (port 0): every operation answers 0 or does nothing.
class LocalSerialKit : public SerialKit {
 public:
  void SerialOpen(int16_t, int16_t&, int16_t, int16_t, int16_t, int32_t, int16_t,
                  int16_t) override {}
  void SerialClose() override {}
  void SerialWatchCarrier(int16_t) override {}
  int SerialCarrierLost() override { return 0; }
  void SerialSendString(std::string_view) override {}
  int SerialCharsWaiting() override { return 0; }
  int SerialReadChar() override { return 0; }
  void SerialFlushInput() override {}
};

}  // namespace quilltag
