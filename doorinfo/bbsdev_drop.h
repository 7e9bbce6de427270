#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quilltag {

// BBSDEV.DRP, the drop file that names everything the older formats leave to convention: 19
// lines of UTF-8 without a byte-order mark, each ended by CR LF (LF alone is accepted). Its
// path reaches the door in the environment variable BBSDEV_DRP. The lines the door reads:
//   1 format version (1.x)             2 communications type (local, stdio, socket, ...)
//   3 communications parameters        4 the caller's alias
//   6, 7 screen width and height       8 ANSI (Y or N)
//   11 logoff time, YYYY-MM-DDTHH:MM:SSZ in UTC (empty: no forced logoff)
//   12 character set (an IANA name)    13 language (a BCP 47 tag)    18 node number
// The others (user key, RIP, CTerm version, BBS software, board and sysop names, access level,
// local display) are not needed.
inline constexpr const char* kBbsDevFileName = "BBSDEV.DRP";
inline constexpr const char* kBbsDevVariable = "BBSDEV_DRP";
inline constexpr int kBbsDevLines = 19;
// The alias is cut to this many characters, as a description's name locator usually cuts it.
inline constexpr size_t kBbsDevAliasLength = 30;

struct BbsDevDrop {
  enum class Link { kLocal, kStdio, kSocket };
  Link link = Link::kLocal;
  int16_t socket = 0;  // for kSocket: the descriptor on line 3, 1 or more
  // Code page 437, control bytes blanked, trimmed and cut to kBbsDevAliasLength.
  std::string alias;
  int width = 0;  // 0 when line 6 or 7 is not a number from 1 to 65535
  int height = 0;
  bool ansi = false;
  bool saysNoAnsi = false;             // line 8 is N (anything else but Y says nothing)
  std::optional<int64_t> secondsLeft;  // none: no forced logoff; never below 0
  bool utf8 = false;                   // the character set is UTF-8
  // Lines 12, 13 and 18 as written, in code page 437 with control bytes blanked, for the sysop.
  std::string charset;
  std::string language;
  bool languageWellFormed = false;  // letters and digits in pieces joined by '-'
  std::string node;
};

// Reads the file's bytes; now is the time in seconds since 1970 (UTC), against which the logoff
// time is counted. Throws DoorFailure saying what is wrong: no UTF-8, a byte-order mark, a bare
// CR, the wrong number of lines, a version other than 1.x, an empty alias, an unknown or
// unsupported communications type, a socket that is no number from 1 to 32767, a logoff time
// that is not one.
BbsDevDrop ParseBbsDevDrop(std::string_view bytes, double now);

// True when the path's last part is BBSDEV.DRP in any case: a description naming it reads it
// as this kind.
bool NamesBbsDevDrop(std::string_view path);

}  // namespace quilltag
