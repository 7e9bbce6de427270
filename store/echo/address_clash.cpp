#include "store/echo/address_clash.h"

#include "store/echo/message_area.h"
#include "store/echo/moderation.h"
#include "store/echo/network_posting.h"
#include "store/echo/stored_message.h"

namespace quilltag {

AddressClash FindAddressClash(const EchoConfig& config, size_t newest) {
  AddressClash clash;
  std::vector<uint32_t> numbers = ListMessageNumbers(config.area);
  size_t first = numbers.size() > newest ? numbers.size() - newest : 0;
  const std::string ownName = ComparableName(config.origin);
  for (size_t i = first; i < numbers.size(); ++i) {
    std::string bytes;
    std::string problem;
    if (ReadEchoFile(MessagePath(config.area, numbers[i]), kMessageLimit, bytes, problem) !=
        BoundedRead::kOk) {
      continue;
    }
    ++clash.looked;
    // The time only matters for messages of other boards.
    MessageReading reading = ReadNetworkPosting(bytes, config.address, 0);
    if (reading.verdict != MessageVerdict::kOwn || reading.posting.source.empty()) continue;
    if (ComparableName(reading.posting.source) == ownName) continue;
    if (clash.foreign++ == 0) clash.otherName = reading.posting.source;
  }
  return clash;
}

}  // namespace quilltag
