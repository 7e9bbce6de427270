#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag {

// The body of an InterBBS Oneliner message, the form the oneliner network's walls exchange:
// addressed to kIbolTo with the subject kIbolSubject, one field a line: "Author: <alias>",
// "Source: <board name>", then one to ten "Oneliner: <text>" lines, the text with pipe codes.
inline constexpr std::string_view kIbolTo = "IBBS1LINE";
inline constexpr std::string_view kIbolSubject = "InterBBS Oneliner";
inline constexpr size_t kIbolOnelinerLimit = 10;
// Longer fields are cut: an alias, a board's name and one line of text are far shorter.
inline constexpr size_t kIbolAuthorBytes = 36;
inline constexpr size_t kIbolSourceBytes = 40;
inline constexpr size_t kIbolOnelinerBytes = 255;

struct IbolBody {
  std::string author;
  std::string source;
  std::vector<std::string> oneliners;  // the text's parts, in order
};

// Whether a message's To and Subject make it a oneliner; letter case and blanks around them do
// not count, since live traffic varies.
bool IsIbolMessage(std::string_view to, std::string_view subject);

// How a message is marked as a oneliner: addressed to kIbolTo (in its To, or in the control line
// "^D0FidoAddr: IBBS1LINE" one board package starts the body with), or only by its subject, as
// some readers take them. An addressed oneliner without its fields is a fault; a message marked by
// its subject alone is a oneliner only when it holds them, else other traffic of the echo.
enum class IbolMark { kNone, kSubjectOnly, kAddressed };
IbolMark IbolMarkOf(std::string_view to, std::string_view subject, bool addressedInBody);

// Whether a control line of the body (its first byte 4 and a digit already seen) addresses the
// message to kIbolTo: "FidoAddr: IBBS1LINE".
bool AddressesIbol(std::string_view controlLine);

// The body's lines, each ended by CR.
std::string EncodeIbolBody(const IbolBody& body);

// The fields found among a message's text lines (kludges, tear and origin lines already set
// apart). Field names are matched without regard to case; values are stripped of control bytes
// and escape sequences, lose the blanks around them and are cut to their limits. The first
// non-empty Author and Source count; empty Oneliner lines and those beyond the tenth are skipped.
IbolBody ReadIbolBody(const std::vector<std::string_view>& lines);

// The text without control bytes (0-31, 127) and escape sequences (ESC [ parameters final);
// a tab becomes a blank.
std::string StripControls(std::string_view text);

}  // namespace quilltag
