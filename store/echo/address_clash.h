#pragma once

#include <cstddef>
#include <string>

#include "store/echo/echo_config.h"

namespace quilltag {

// Messages in the area that carry this board's address in their MSGID but name another board on
// their origin line: with the address of another board in ADDRESS, the door takes that board's
// messages for its own and skips them without a word.
struct AddressClash {
  size_t looked = 0;      // messages read
  size_t foreign = 0;     // of them, carrying ADDRESS but another board's name
  std::string otherName;  // the first such name
};

// Reads the area's newest messages (at most newest of them) as the door reads them. Throws
// DoorFailure when the area cannot be listed.
AddressClash FindAddressClash(const EchoConfig& config, size_t newest);

}  // namespace quilltag
