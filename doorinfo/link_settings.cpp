#include "doorinfo/link_settings.h"

#include "platform/numeric.h"

namespace quilltag {

void DecodeLineFormat(std::string_view format, LinkSettings& link) {
  std::string upper = UpperCase(format);
  char parity = upper.size() > 0 ? upper[0] : '\0';
  char data = upper.size() > 1 ? upper[1] : '\0';
  link.parityCode = parity == 'E' ? 2 : parity == 'O' ? 1 : 0;
  link.dataBits = data == '7' ? 7 : 8;
  link.stopBits = ToInt16(NumericValue(upper.size() > 2 ? upper.substr(2, 1) : std::string()));
}

int32_t FossilRate(int32_t speed) {
  if (speed > 19200) return 38400;
  if (speed > 9600) return 19200;
  if (speed > 4800) return 9600;
  if (speed > 2400) return 4800;
  if (speed > 1200) return 2400;
  if (speed > 300) return 1200;
  if (speed > 0) return 300;
  return 0;
}

}  // namespace quilltag
