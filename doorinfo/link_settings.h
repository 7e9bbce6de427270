#pragma once

#include <cstdint>
#include <string_view>

namespace quilltag {

// The serial-link settings handed to SerialOpen, held only while the door information is read.
struct LinkSettings {
  int16_t port = 0;
  int16_t irqOrStatus = 0;
  int16_t dataBits = 8;
  int16_t parityCode = 0;  // 0 none, 1 odd, 2 even
  int16_t stopBits = 0;
  int32_t portSpeed = 0;  // bits per second; 0 leaves the port's speed alone
  int16_t flowControl = 0;
  int16_t useFossil = 0;
};

// Decodes a line format such as N81: parity letter, data bits, stop bits.
void DecodeLineFormat(std::string_view format, LinkSettings& link);

// The FOSSIL rate a speed is raised to: the next of 300 ... 38400, 0 for 0 or less, and 38400
// for anything above 19200.
int32_t FossilRate(int32_t speed);

}  // namespace quilltag
