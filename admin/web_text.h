#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quilltag::admin {

// Text of a caller, a drop file or another board made safe for the place it goes. The input is
// UTF-8 as the web files hold it (code page 437 already turned into Unicode). Every escape drops
// the bidirectional override and isolate controls (U+202A-U+202E, U+2066-U+2069), which would
// turn the text after them around.

// HTML text and attribute values (quoted with "): & < > " ' are written as character references.
std::string HtmlEscape(std::string_view utf8);

// The inside of a JSON string: quote, backslash, every control character and the two line
// separators U+2028 and U+2029 are escaped.
std::string JsonEscape(std::string_view utf8);

// XML text and attribute values: & < > " ' as references; characters XML 1.0 does not allow
// (controls other than tab, line feed and carriage return) become U+FFFD.
std::string XmlEscape(std::string_view utf8);

// A wall field as typed, in UTF-8: code page 437 characters as Unicode, control bytes as the
// same code points (each escaped where it goes). Zero bytes at its end (the padding of an entry
// never posted) are left out.
std::string TypedField(std::string_view cp437);

// Seconds since 1970 as an RFC 3339 time in UTC ("2026-12-13T14:06:23Z").
std::string Rfc3339Utc(int64_t epochSeconds);

// A name-based UUID (version 5, SHA-1) for the name, as "urn:uuid:...": the same name always
// gives the same identifier.
std::string NameUuidUrn(std::string_view name);

// The SHA-1 of the bytes in lower-case hexadecimal.
std::string Sha1Hex(std::string_view bytes);

}  // namespace quilltag::admin
