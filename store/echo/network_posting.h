#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/echo/echo_record.h"
#include "store/echo/ftn_address.h"

namespace quilltag {

// A posting carried by a message of the echo.
struct NetworkPosting {
  std::string msgid;   // "2:1/2 65a1b2c3", the key it is known by
  FtnAddress board;    // where it was posted
  int64_t time = 0;    // its posting time in seconds since 1970 UTC, never after its arrival
  std::string author;  // as the message names its author, cleaned
  std::string source;  // the name of the board it was posted on
  std::string sig;     // the author as the signature field holds it
  std::string text;    // with colour codes; may be longer than a wall entry's text
};

enum class MessageVerdict {
  kTaken,     // a posting of another board
  kOwn,       // this board's own posting (written here, or come back over the network)
  kRejected,  // malformed, oversized or forged: problem says why
  kIgnored,   // not a wall posting: other traffic of the echo, passed over without a word
};

struct MessageReading {
  MessageVerdict verdict = MessageVerdict::kRejected;
  NetworkPosting posting;
  std::string problem;
  // Refused because the bytes end before the message does: a file a tosser may still be writing.
  bool cutShort = false;
  // The board the MSGID names ("2:1/2"), also of a message refused; empty when it names none.
  std::string namedBoard;
};

// A MSGID is an origin part and a serial; the origin part may be "<n>.<area>@<address>", as
// some boards number their messages (an 8-digit number and a point address do not fit in 40
// bytes). Longer ones are refused.
inline constexpr size_t kMsgidBytes = 128;

// The most wall entries one posting takes: a long text wraps over at most this many.
inline constexpr size_t kEntriesPerPosting = 3;

// Reads a message file's bytes as a wall posting. Two forms are postings: a oneliner of the
// network (see ibol_body.h; its pipe codes become colour codes) and the form earlier versions of
// this door wrote (to "All", subject "QuillTag wall", the text the first line of the message).
// Any other message is ignored. Every form of a oneliner the network's writers use is read: field
// lines ended by CR, CR LF or LF, lines before and between the fields, a writer's own origin line
// in the body (the last origin line is the message's), control lines of one package (byte 4 and a
// digit) and a message in UTF-8 (its CHRS kludge), read into the code page. The MSGID names the
// board (its address, or "<n>.<area>@<address>" as some boards write it); the origin line must name
// the same board. The posting time is the message's date less its TZUTC offset; a message without
// TZUTC, or dated after now (seconds since 1970 UTC), counts from now, the moment it reached this
// board.
MessageReading ReadNetworkPosting(std::string_view bytes, const FtnAddress& own, int64_t now);

// The wall entries of a posting, all at its time: its text wrapped at word ends over at most
// kEntriesPerPosting entries (the rest dropped), keyed by MSGID and "#1", "#2"... when it takes
// more than one, so every board orders the parts alike.
std::vector<TimedEntry> WallEntriesOf(const NetworkPosting& posting);

// The board a MSGID names (the text before its serial): an address ("2:1/2", "2:1/2@fidonet") or
// "<n>.<area>@<address>" as some boards write it. Nothing when it names none.
std::optional<FtnAddress> MsgidBoard(std::string_view msgid);

// Who a taken posting is in the postings log: its board's address, its author and its source.
std::string NetworkPosterName(const NetworkPosting& posting);

// The wall field's form of a text from the network: control bytes (0-31, 127) become blanks,
// the text is cut to width and loses its trailing blanks.
std::string CleanField(std::string_view text, size_t width);

// An oneliner's author as its signature stands on the wall: its pipe codes as colour codes, cut
// to the signature's width.
std::string SignatureOfAuthor(std::string_view author);

// A board's name as a message's source holds it: controls stripped, blanks trimmed, cut.
std::string SourceAsShown(std::string_view name);

}  // namespace quilltag
