#pragma once

#include <string>

#include "wall/echo/stored_message.h"

namespace quilltag::testing {

// A message of another board as a tosser stores it: the given board in the MSGID and on the
// origin line, the text as the first line.
struct NetworkMessage {
  std::string from = "Bob";
  std::string text = "Hello from the other board";
  std::string date = "24 Dec 96  09:30:00";
  std::string msgidBoard = "2:1/2";
  std::string serial = "00000001";
  std::string originBoard = "2:1/2";
  std::string extraKludges;
  uint16_t attribute = kAttributeSent;

  std::string Msgid() const { return msgidBoard + " " + serial; }
  StoredMessage Message() const {
    StoredMessage m;
    m.from = from;
    m.to = "All";
    m.subject = "QuillTag wall";
    m.date = date;
    m.attribute = attribute;
    m.body = "\x01MSGID: " + Msgid() + "\r\x01TID: tosser\r" + extraKludges + text +
             "\r\r--- wall\r * Origin: The other board (" + originBoard +
             ")\rSEEN-BY: 1/1 2\r"
             "\x01PATH: 1/2\r";
    return m;
  }
  std::string Bytes() const { return EncodeStoredMessage(Message()); }
};

}  // namespace quilltag::testing
