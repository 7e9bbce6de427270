#pragma once

#include <string>

#include "platform/keyboard.h"
#include "platform/serial_kit.h"
#include "session/session.h"

namespace quilltag::admin {

// A caller's link that keeps every byte the door sends, so the admin tool can see what a caller
// would see; nothing ever arrives on it and its carrier never drops.
class RecordingLink : public LocalSerialKit {
 public:
  void SerialSendString(std::string_view text) override { sent_.append(text); }
  const std::string& Sent() const { return sent_; }

 private:
  std::string sent_;
};

// A session of the door's own code for the admin tool: no keyboard, a recording link, and the
// wall file of the given number in the current folder.
struct AdminDoor {
  AdminDoor(Clock& clock, int wallNumber);

  NoKeyboard keyboard;
  RecordingLink link;
  Session session;
};

}  // namespace quilltag::admin
