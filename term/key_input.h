#pragma once

#include <functional>
#include <string>

#include "session/session.h"

namespace quilltag {

// The one single-key input: watches the local keyboard and the caller together, echoes printable
// keys, runs the sysop chat (Ctrl-T) and ends the session after two minutes without a key or when
// the carrier is lost. Returns one character, or code 0 plus a scan code for a local extended key,
// or "?" when the sysop ends a chat. whileWaiting, when given, runs on every pass of the wait
// while no chat is going on (the command prompt redraws a wall that changed on disk there).
std::string GetKey(KeyInput& in, const std::function<void()>& whileWaiting = {});

// Waits for Y, N or Enter (which counts as Y); returns "Y" or "N". May end the session (see
// GetKey).
std::string AskYesNo(KeyInput& in);

// Shows the key prompt and waits for any key. May end the session (see GetKey).
void PressAnyKey(KeyInput& in);

}  // namespace quilltag
