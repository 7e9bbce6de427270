#pragma once

#include <deque>
#include <limits>
#include <string>
#include <vector>

#include "platform/serial_kit.h"
#include "platform/testing/virtual_clock.h"

namespace quilltag::testing {

// The arguments of a SerialOpen call, as the door passed them.
struct OpenCall {
  int16_t port, irqOrStatus, dataBits, parityCode, stopBits;
  int32_t portSpeed;
  int16_t flowControl, useFossil;
};

// A caller's link whose input arrives at chosen virtual times, which records every byte sent and
// which can drop its carrier at a chosen moment.
class ScriptedLink : public SerialKit, public VirtualSource {
 public:
  explicit ScriptedLink(VirtualClock& clock) : clock_(clock) { clock.Watch(this); }

  // Bytes that arrive together at the given virtual time (one chunk).
  void ArriveAt(double time, std::string bytes) { input_.push_back({time, std::move(bytes)}); }
  void Arrive(std::string bytes) { ArriveAt(clock_.Now(), std::move(bytes)); }
  // Bytes that arrive (one chunk) the moment the caller has been sent `shown`: a caller who
  // answers a prompt as soon as it is on their screen, before the door has read a thing.
  void ArriveOnceSent(std::string shown, std::string bytes) {
    answers_.push_back({std::move(shown), std::move(bytes)});
  }
  void DropCarrierAt(double time) { dropAt_ = time; }
  // The carrier drops once this many bytes have been sent in all.
  void DropCarrierAfterSending(size_t bytes) { dropAfterBytes_ = bytes; }
  // From now until the given virtual time the caller reads nothing: what is sent is held
  // (OutputWaiting), and taken at that time (infinity: never).
  void StopReadingUntil(double time) { readAgainAt_ = time; }
  // What SerialOpen writes into irqOrStatus for useFossil non-zero (6484: a driver answered).
  void SetFossilAnswer(int16_t answer) { fossilAnswer_ = answer; }

  // Everything the caller has taken (sent and not held).
  const std::string& Sent() const {
    TakeHeld();
    return sent_;
  }
  void ClearSent() { sent_.clear(); }
  const std::vector<OpenCall>& Opens() const { return opens_; }
  int Closes() const { return closes_; }
  int Flushes() const { return flushes_; }
  int WatchCarrierValue() const { return watch_; }
  // Whether writes were asked to keep UTF-8 characters whole (SetUtf8Pieces).
  bool Utf8Pieces() const { return utf8Pieces_; }

  void SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t dataBits, int16_t parityCode,
                  int16_t stopBits, int32_t portSpeed, int16_t flowControl,
                  int16_t useFossil) override;
  void SerialClose() override { ++closes_; }
  void SerialWatchCarrier(int16_t on) override { watch_ = on; }
  int SerialCarrierLost() override;
  void SerialSendString(std::string_view text) override;
  int SerialCharsWaiting() override;
  int SerialReadChar() override;
  void SerialFlushInput() override;
  // Drops what arrived before the first bytes sent since the door last read a byte (the prompt)
  // reached the caller; with output held (the caller not reading), everything that arrives until
  // the caller reads again; with nothing sent since, everything. Counts as a flush (Flushes).
  void DropTypeAhead() override;
  size_t OutputWaiting() const override;
  void SetUtf8Pieces(bool on) override { utf8Pieces_ = on; }

  double NextEventTime() const override;
  bool Ready() const override;

 private:
  struct Chunk {
    double time;
    std::string bytes;
  };
  void ReleaseArrived();
  void TakeHeld() const;
  void Receive(const std::string& bytes);
  struct Answer {
    std::string shown;
    std::string bytes;
  };

  VirtualClock& clock_;
  std::deque<Chunk> input_;
  std::vector<Answer> answers_;
  std::string received_;  // arrived; bytes before readPos_ have been read
  size_t readPos_ = 0;
  size_t receivedTotal_ = 0;  // bytes that have arrived, all told
  // Whether anything was sent since the door last read a byte, and how many bytes had arrived
  // when the first of it was.
  bool promptSent_ = false;
  size_t receivedAtPrompt_ = 0;
  double dropBefore_ = 0;  // chunks due before this time are type-ahead, dropped on arrival
  mutable std::string sent_;
  mutable std::string held_;  // sent while the caller does not read
  double readAgainAt_ = 0;
  std::vector<OpenCall> opens_;
  int closes_ = 0;
  int flushes_ = 0;
  int16_t watch_ = 0;
  bool utf8Pieces_ = false;
  int16_t fossilAnswer_ = 6484;
  double dropAt_ = std::numeric_limits<double>::infinity();
  size_t dropAfterBytes_ = std::numeric_limits<size_t>::max();
};

}  // namespace quilltag::testing
