#pragma once

#include <array>
#include <string>

#include "store/wall_record.h"
#include "store/wall_store.h"

namespace quilltag::admin {

// The ten entries as lines, numbered 1 (the oldest, drawn at the top) to 10: number, signature
// padded to its 13 columns, text, with colour codes shown as typed. With ansi, the signature
// and text are coloured as the door draws them (colour codes applied) instead. Every code page
// 437 byte is shown as its character in UTF-8, control bytes as their pictures. An entry with a
// source (one taken from another board: its board's name and address) ends in "  [source]".
std::string ListEntries(const WallEntries& entries, bool ansi,
                        const std::array<std::string, kWallEntries>& sources = {});

// An entry as one line of UTF-8 for the admin log: "signature" "text".
std::string QuotedEntry(std::string_view sig, std::string_view text);

}  // namespace quilltag::admin
