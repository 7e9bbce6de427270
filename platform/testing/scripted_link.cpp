#include "platform/testing/scripted_link.h"

#include <algorithm>

namespace quilltag::testing {

void ScriptedLink::SerialOpen(int16_t port, int16_t& irqOrStatus, int16_t dataBits,
                              int16_t parityCode, int16_t stopBits, int32_t portSpeed,
                              int16_t flowControl, int16_t useFossil) {
  opens_.push_back(
      {port, irqOrStatus, dataBits, parityCode, stopBits, portSpeed, flowControl, useFossil});
  if (port != 0 && useFossil != 0) irqOrStatus = fossilAnswer_;
}

int ScriptedLink::SerialCarrierLost() {
  return clock_.Now() >= dropAt_ || sent_.size() >= dropAfterBytes_ ? 1 : 0;
}

void ScriptedLink::SerialSendString(std::string_view text) {
  if (watch_ != 0 && SerialCarrierLost() != 0) return;
  TakeHeld();
  if (clock_.Now() < readAgainAt_) {
    held_.append(text);
    return;
  }
  ReleaseArrived();
  if (!promptSent_) {
    promptSent_ = true;
    receivedAtPrompt_ = receivedTotal_;
  }
  if (sent_.size() + text.size() > dropAfterBytes_) {
    sent_.append(text.substr(0, dropAfterBytes_ - sent_.size()));
    return;
  }
  sent_.append(text);
  for (auto answer = answers_.begin(); answer != answers_.end();) {
    if (sent_.find(answer->shown) == std::string::npos) {
      ++answer;
      continue;
    }
    Receive(answer->bytes);
    answer = answers_.erase(answer);
  }
}

void ScriptedLink::Receive(const std::string& bytes) {
  received_ += bytes;
  receivedTotal_ += bytes.size();
}

void ScriptedLink::TakeHeld() const {
  if (held_.empty() || clock_.Now() < readAgainAt_) return;
  sent_ += held_;
  held_.clear();
}

size_t ScriptedLink::OutputWaiting() const {
  return clock_.Now() < readAgainAt_ ? held_.size() : 0;
}

void ScriptedLink::ReleaseArrived() {
  while (!input_.empty() && input_.front().time <= clock_.Now()) {
    if (input_.front().time >= dropBefore_) Receive(input_.front().bytes);
    input_.pop_front();
  }
}

int ScriptedLink::SerialCharsWaiting() {
  ReleaseArrived();
  return readPos_ < received_.size() ? 1 : 0;
}

int ScriptedLink::SerialReadChar() {
  ReleaseArrived();
  if (readPos_ >= received_.size()) return 0;
  promptSent_ = false;  // what is sent from now on answers this byte
  unsigned char byte = static_cast<unsigned char>(received_[readPos_++]);
  if (readPos_ == received_.size()) {
    received_.clear();
    readPos_ = 0;
  }
  return byte;
}

void ScriptedLink::SerialFlushInput() {
  ++flushes_;
  ReleaseArrived();
  received_.clear();
  readPos_ = 0;
}

void ScriptedLink::DropTypeAhead() {
  if (OutputWaiting() > 0) {
    SerialFlushInput();
    dropBefore_ = readAgainAt_;
    return;
  }
  if (!promptSent_) {
    SerialFlushInput();
    return;
  }
  ++flushes_;
  ReleaseArrived();
  size_t firstUnread = receivedTotal_ - (received_.size() - readPos_);
  if (receivedAtPrompt_ > firstUnread) {
    readPos_ += std::min(receivedAtPrompt_ - firstUnread, received_.size() - readPos_);
  }
}

double ScriptedLink::NextEventTime() const {
  double next = input_.empty() ? std::numeric_limits<double>::infinity() : input_.front().time;
  if (!held_.empty() && readAgainAt_ > clock_.Now()) next = std::min(next, readAgainAt_);
  return std::min(next, dropAt_);
}

bool ScriptedLink::Ready() const {
  return readPos_ < received_.size() || (!input_.empty() && input_.front().time <= clock_.Now()) ||
         clock_.Now() >= dropAt_;
}

}  // namespace quilltag::testing
