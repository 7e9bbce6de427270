#include "platform/utf8_link.h"

namespace quilltag {

void Utf8Link::SerialSendString(std::string_view text) {
  if (!active_) {
    inner_.SerialSendString(text);
    return;
  }
  out_.clear();
  for (char c : text) {
    uint8_t byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out_ += c;
    } else {
      AppendUtf8(out_, Cp437ToUnicode(byte));
    }
  }
  inner_.SerialSendString(out_);
}

int Utf8Link::SerialCharsWaiting() {
  if (!DecodesKeys() && readPos_ == ready_.size()) return inner_.SerialCharsWaiting();
  while (readPos_ == ready_.size() && inner_.SerialCharsWaiting() != 0) {
    ready_.clear();
    readPos_ = 0;
    decoded_.clear();
    decoder_.Feed(static_cast<uint8_t>(inner_.SerialReadChar()), decoded_);
    for (char32_t cp : decoded_) {
      if (cp < 0x80) {
        ready_ += static_cast<char>(cp);
        continue;
      }
      int byte = UnicodeToCp437(cp);
      if (byte >= 0x20 && byte != 0x7F) ready_ += static_cast<char>(byte);
    }
  }
  return readPos_ < ready_.size() ? 1 : 0;
}

int Utf8Link::SerialReadChar() {
  if (SerialCharsWaiting() == 0) return 0;
  if (!DecodesKeys() && readPos_ == ready_.size()) return inner_.SerialReadChar();
  return static_cast<uint8_t>(ready_[readPos_++]);
}

void Utf8Link::SerialFlushInput() {
  inner_.SerialFlushInput();
  ready_.clear();
  readPos_ = 0;
  decoder_ = Utf8Decoder{};
}

void Utf8Link::DropTypeAhead() {
  // What was decoded already was read before the prompt was even sent.
  inner_.DropTypeAhead();
  ready_.clear();
  readPos_ = 0;
  decoder_ = Utf8Decoder{};
}

}  // namespace quilltag
