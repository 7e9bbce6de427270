#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/history.h"

namespace quilltag {

// A line that has come to stand on a wall, as the sysop's hook is told of it.
struct HookLine {
  int wall = 0;
  std::string sig;  // code page 437, colour codes as typed
  std::string text;
  int64_t posted = 0;                 // seconds since 1970 UTC
  std::optional<HistoryBoard> board;  // the board of a line taken from the network
};

// The one JSON object the hook reads on its standard input, in UTF-8, ending in a line feed:
//   {"wall": 0, "signature": "`4Rita", "text": "Hello", "signatureShown": "Rita",
//    "textShown": "Hello", "posted": "2026-12-13T14:06:23Z",
//    "board": null | {"name": "Rita's Place", "address": "21:1/100"}}
// signature and text as typed (colour codes included; a control byte as its \u escape),
// signatureShown and textShown as a caller sees them (see ShownField).
std::string HookJson(const HookLine& line);

// A wall field as the door draws it: colour codes applied (so gone), a backquote ending a text of
// more than one character dropped, control bytes as blanks, trailing blanks left out. Code page
// 437, as the field.
std::string ShownField(std::string_view typed);

// Seconds since 1970 as ISO 8601 in UTC: "2026-12-13T14:06:23Z".
std::string IsoUtcTime(int64_t epochSeconds);

}  // namespace quilltag
