#pragma once

#include <string>

#include "platform/serial_kit.h"
#include "session/poll_point.h"
#include "session/session.h"
#include "store/wall_store.h"

namespace quilltag::admin {

// A caller's link that keeps every byte the door's drawing sends, so the tool can see what a
// caller would see; nothing ever arrives on it and its carrier never drops.
class RecordingLink : public LocalSerialKit {
 public:
  void SerialSendString(std::string_view text) override { sent_.append(text); }
  const std::string& Sent() const { return sent_; }

 private:
  std::string sent_;
};

// What the door's drawing code draws a caller's screen with, outside any door session: the
// output over a recording link, the local screen (always rendered) and a poll point that does
// nothing; the theme's layout and the entries as drawn.
struct PreviewScreen {
  RecordingLink link;
  LocalScreen local;
  NoPollPoint poll;
  CallerOutput output{link, local, poll};
  SessionOptions options;
  ThemeLayout layout;
  WallEntriesPart wall;
};

// The entries a preview shows: the wall's (an empty wall when there is no wall file yet) or, with
// sample, ten example entries.
WallEntries PreviewEntries(WallStore& store, bool sample);

// Draws the theme as a caller sees it waiting at the command prompt: the screen cleared, the
// backdrop, the ten wall entries and the prompt, all by the door's own drawing routines.
// Afterwards the screen's link holds the caller's bytes and its local screen the sysop's view.
// Throws DoorFailure when the theme cannot be read.
void DrawPreview(PreviewScreen& screen, const std::string& themeName, const WallEntries& entries);

// The caller's bytes drawn by libansilove (80 columns, the PC font) as PNG data.
std::string RenderPng(const std::string& callerBytes);

// The local screen's rows 1-24 for a terminal: colours as ANSI sequences, characters in UTF-8.
std::string ScreenForTerminal(const ScreenModel& screen);

}  // namespace quilltag::admin
