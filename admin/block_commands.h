#pragma once

#include <optional>
#include <ostream>
#include <string>

#include "platform/clock.h"
#include "store/echo/moderation.h"

namespace quilltag::admin {

// What the sysop typed after block or unblock, in UTF-8.
struct BlockRequest {
  std::optional<std::string> author;
  std::optional<std::string> source;
  std::optional<std::string> address;
};

// The block the request describes, names in code page 437 as messages carry them; nothing and a
// reason in problem when it names no source or address, or a value is empty or not an address.
std::optional<BlockRule> BlockFromRequest(const BlockRequest& request, std::string& problem);

// Adds the block to QTBLOCK.CFG (logged in QTADMIN.LOG); false when the blocks are full.
bool AddBlock(Clock& clock, const BlockRule& rule, std::ostream& out);
// Takes the block out again; false when there was no such block.
bool RemoveBlock(Clock& clock, const BlockRule& rule, std::ostream& out);
// The blocks and the number of removed lines remembered, one line each.
void ShowBlocks(std::ostream& out);

}  // namespace quilltag::admin
