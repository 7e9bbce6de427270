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

namespace {

// How many bytes a UTF-8 sequence starting with this byte has: 1 for ASCII, 2 to 4 for a lead
// byte, 0 for a byte no valid sequence starts with (a continuation byte, C0, C1, F5 to FF).
size_t SequenceLength(uint8_t byte) {
  if (byte < 0x80) return 1;
  if (byte >= 0xC2 && byte <= 0xDF) return 2;
  if (byte >= 0xE0 && byte <= 0xEF) return 3;
  if (byte >= 0xF0 && byte <= 0xF4) return 4;
  return 0;
}

bool IsContinuation(uint8_t byte) {
  return (byte & 0xC0) == 0x80;
}

// The character a whole sequence of SequenceLength bytes stands for, or 0 when it is an overlong
// form, a surrogate or beyond U+10FFFF.
char32_t DecodeSequence(std::string_view bytes) {
  static constexpr uint8_t kLeadMask[] = {0, 0, 0x1F, 0x0F, 0x07};
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  char32_t cp = static_cast<uint8_t>(bytes[0]) & kLeadMask[bytes.size()];
  for (size_t i = 1; i < bytes.size(); ++i)
    cp = (cp << 6) | (static_cast<uint8_t>(bytes[i]) & 0x3F);
  bool valid = cp >= kLeast[bytes.size()] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
  return valid ? cp : 0;
}

}  // namespace

void Utf8Link::TakeCodePoint(char32_t cp) {
  if (cp < 0x80) {
    ready_ += static_cast<char>(cp);
    return;
  }
  int byte = UnicodeToCp437(cp);
  if (byte >= 0x20 && byte != 0x7F) ready_ += static_cast<char>(byte);
}

void Utf8Link::ReleaseHeldBytes() {
  ready_ += held_;
  held_.clear();
}

void Utf8Link::TakeKeyByte(uint8_t byte) {
  if (!held_.empty() && !IsContinuation(byte)) ReleaseHeldBytes();
  if (held_.empty()) {
    heldLength_ = SequenceLength(byte);
    if (heldLength_ > 1) {
      held_ += static_cast<char>(byte);
    } else {
      ready_ += static_cast<char>(byte);  // ASCII, or a CP437 key no sequence starts with
    }
    return;
  }
  held_ += static_cast<char>(byte);
  if (held_.size() < heldLength_) return;
  char32_t cp = DecodeSequence(held_);
  if (cp == 0) {
    ReleaseHeldBytes();
    return;
  }
  held_.clear();
  TakeCodePoint(cp);
}

int Utf8Link::SerialCharsWaiting() {
  if (!DecodesKeys() && readPos_ == ready_.size()) return inner_.SerialCharsWaiting();
  while (readPos_ == ready_.size() && inner_.SerialCharsWaiting() != 0) {
    ready_.clear();
    readPos_ = 0;
    auto byte = static_cast<uint8_t>(inner_.SerialReadChar());
    if (!active_) {
      TakeKeyByte(byte);
      continue;
    }
    decoded_.clear();
    decoder_.Feed(byte, decoded_);
    for (char32_t cp : decoded_) TakeCodePoint(cp);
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
  held_.clear();
}

void Utf8Link::DropTypeAhead() {
  // What was decoded already was read before the prompt was even sent.
  inner_.DropTypeAhead();
  ready_.clear();
  readPos_ = 0;
  decoder_ = Utf8Decoder{};
  held_.clear();
}

}  // namespace quilltag
