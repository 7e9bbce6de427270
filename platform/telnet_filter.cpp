#include "platform/telnet_filter.h"

namespace quilltag {
namespace {

constexpr uint8_t kIac = 255, kSb = 250, kSe = 240, kWill = 251, kDont = 254;

}  // namespace

void TelnetFilter::Data(uint8_t byte, std::string& out) {
  if (afterCr_ && (byte == '\n' || byte == 0)) {
    afterCr_ = false;
    return;
  }
  afterCr_ = byte == '\r';
  out += static_cast<char>(byte);
}

void TelnetFilter::Decode(std::string_view in, std::string& out) {
  for (char c : in) {
    auto byte = static_cast<uint8_t>(c);
    switch (state_) {
      case State::kData:
        if (telnet_ && byte == kIac) {
          state_ = State::kIac;
        } else {
          Data(byte, out);
        }
        break;
      case State::kIac:
        if (byte == kIac) {
          state_ = State::kData;
          Data(byte, out);
        } else if (byte == kSb) {
          state_ = State::kSub;
        } else if (byte >= kWill && byte <= kDont) {
          state_ = State::kOption;
        } else {
          state_ = State::kData;  // a two-byte command (NOP, AYT, GA, ...)
        }
        break;
      case State::kOption:
        state_ = State::kData;
        break;
      case State::kSub:
        if (byte == kIac) state_ = State::kSubIac;
        break;
      case State::kSubIac:
        if (byte == kSe) {
          state_ = State::kData;
        } else if (byte == kIac) {
          state_ = State::kSub;  // a 255 inside the subnegotiation's data
        } else {
          // IAC and a command inside a subnegotiation: the peer never closed it. Take it as the
          // end, so that a broken client cannot swallow the rest of the session.
          state_ = State::kIac;
          Decode(std::string_view(&c, 1), out);
        }
        break;
    }
  }
}

void TelnetFilter::Encode(std::string_view in, std::string& out) const {
  if (!telnet_) {
    out.append(in);
    return;
  }
  // Runs without a 255 are copied whole; each 255 goes out twice.
  while (!in.empty()) {
    size_t iac = in.find(static_cast<char>(kIac));
    if (iac == std::string_view::npos) {
      out.append(in);
      return;
    }
    out.append(in.substr(0, iac + 1));
    out += static_cast<char>(kIac);
    in.remove_prefix(iac + 1);
  }
}

}  // namespace quilltag
