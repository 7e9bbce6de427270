#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quilltag {

// Text bound for a log line (QTDIAG.LOG), standard error or the sysop's terminal, from a caller,
// a drop file, another board or a file edited by hand. The door's logs are code page 437 text,
// and a person may show them raw on any terminal, so no byte of them may act as a control there:
// - C0 controls (0-31) and DEL (127) become blanks;
// - bytes 128-159 are C1 controls on an 8-bit terminal, and after a byte 194 the UTF-8 form of
//   one (C2 9B is CSI) on a UTF-8 terminal. In code page 437 they are letters (0x82 e-acute,
//   0x9B cent): each becomes its plain letter without the accent (C u e a a a a c e e e i i i
//   A A E a A o o o u u y O U c L Y P f), so a name stays readable.
// Nothing else is changed: every other byte (160-255) is printable in both readings, and without
// bytes 128-159 no UTF-8 sequence of a C1, bidirectional or other format control can form.
// The result is at most maxBytes long (cut before cleaning).
std::string CleanLogText(std::string_view text, size_t maxBytes = std::string_view::npos);

}  // namespace quilltag
