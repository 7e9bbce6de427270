#pragma once

#include <string>

#include "store/echo/stored_message.h"

namespace quilltag::testing {

// A message of another board as a tosser stores it: the given board in the MSGID and on the
// origin line. In the form earlier versions of the door wrote (to "All", subject "QuillTag wall",
// the text as the first line) or, with ibol set, as a oneliner of the network (Author, Source and
// the text as one Oneliner line, each line ended by lineEnd). tzutc empty: no TZUTC kludge.
struct NetworkMessage {
  std::string from = "Bob";
  std::string text = "Hello from the other board";
  std::string date = "24 Dec 96  09:30:00";
  std::string tzutc = "0000";
  std::string msgidBoard = "2:1/2";
  std::string serial = "00000001";
  std::string originBoard = "2:1/2";
  std::string originLine;  // replaces the whole origin line when not empty
  std::string extraKludges;
  uint16_t attribute = kAttributeSent;
  bool ibol = false;
  std::string source = "The other board";
  std::string lineEnd = "\r";

  std::string Msgid() const { return msgidBoard + " " + serial; }
  std::string Text() const {
    if (!ibol) return text + "\r";
    return "Author: " + from + lineEnd + "Source: " + source + lineEnd + "Oneliner: " + text +
           lineEnd;
  }
  StoredMessage Message() const {
    StoredMessage m;
    m.from = from;
    m.to = ibol ? "IBBS1LINE" : "All";
    m.subject = ibol ? "InterBBS Oneliner" : "QuillTag wall";
    m.date = date;
    m.attribute = attribute;
    m.body =
        "\x01MSGID: " + Msgid() + "\r\x01TID: tosser\r" +
        (tzutc.empty() ? "" : "\x01TZUTC: " + tzutc + "\r") + extraKludges + Text() +
        "\r--- wall\r" +
        (originLine.empty() ? " * Origin: The other board (" + originBoard + ")" : originLine) +
        "\rSEEN-BY: 1/1 2\r"
        "\x01PATH: 1/2\r";
    return m;
  }
  std::string Bytes() const { return EncodeStoredMessage(Message()); }
};

}  // namespace quilltag::testing
