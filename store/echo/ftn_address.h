#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quilltag {

// A board's FidoNet-style address, zone:net/node.point.
struct FtnAddress {
  int zone = 0;
  int net = 0;
  int node = 0;
  int point = 0;

  bool operator==(const FtnAddress&) const = default;
};

// Reads "2:1/1", "2:1/1.0" or "2:1/1@fidonet"; nothing for any other text.
std::optional<FtnAddress> ParseFtnAddress(std::string_view text);

// "2:1/1", with ".point" only when the point is not 0.
std::string FtnAddressText(const FtnAddress& address);

}  // namespace quilltag
