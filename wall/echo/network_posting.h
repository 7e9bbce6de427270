#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wall/echo/ftn_address.h"

namespace quilltag {

// A wall entry carried by a message of the echo.
struct NetworkPosting {
  std::string msgid;  // "2:1/2 65a1b2c3", the key it is known by
  FtnAddress board;   // where it was posted
  int64_t time = 0;   // its posting time, in SecondsOf numbering
  std::string sig;
  std::string text;
  std::string author;  // who wrote it, as the message names them
  std::string source;  // the name of the board it was posted on
};

enum class MessageVerdict {
  kTaken,     // a posting of another board
  kOwn,       // this board's own posting (written here, or come back over the network)
  kRejected,  // malformed, oversized or forged: problem says why
};

struct MessageReading {
  MessageVerdict verdict = MessageVerdict::kRejected;
  NetworkPosting posting;
  std::string problem;
  // Refused because the bytes end before the message does: a file a tosser may still be writing.
  bool cutShort = false;
};

// Reads a message file's bytes as a wall entry: the signature from the sender's name, the text
// from the first line of the message text, both cut to their wall fields with control bytes
// made blanks. The MSGID names the board; the origin line must name the same board, and the
// posting time may not lie more than a day after now (a message dated ahead would stay among
// the newest for good).
MessageReading ReadNetworkPosting(std::string_view bytes, const FtnAddress& own, int64_t now);

// The wall field's form of a text from the network: control bytes (0-31, 127) become blanks,
// the text is cut to width and loses its trailing blanks.
std::string CleanField(std::string_view text, size_t width);

}  // namespace quilltag
