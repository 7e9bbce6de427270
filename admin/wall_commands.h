#pragma once

#include <array>
#include <string>

#include "session/session.h"
#include "wall/wall_record.h"

namespace quilltag::admin {

// True when an entry shows nothing: only blanks and zero bytes in its signature and text.
bool IsBlankEntry(std::string_view sig, std::string_view text);

// The ten entries as lines, numbered 1 (the oldest, drawn at the top) to 10: number, signature
// padded to its 13 columns, text, with colour codes shown as typed. With ansi, the signature
// and text are coloured as the door draws them (colour codes applied) instead. Every code page
// 437 byte is shown as its character in UTF-8, control bytes as their pictures. An entry with a
// source (one taken from another board: its board's name and address) ends in "  [source]".
std::string ListEntries(Session& s, const WallEntries& entries, bool ansi,
                        const std::array<std::string, kWallEntries>& sources = {});

// Removes entry k (1-10) from the session's wall file under the door's posting lock: the entries
// above it move down one and a blank entry goes in at the top. Returns the entry removed. On the
// shared wall, a line from the network is remembered by its MSGID in QTBLOCK.CFG, so that it is
// never taken again.
struct Entry {
  std::string sig;
  std::string text;
  std::string msgid;  // the network line's MSGID, when it was one
};
Entry RemoveEntry(Session& s, int k);

// Blanks all ten entries under the door's posting lock; returns how many were not blank.
int ClearEntries(Session& s);

// An entry as one line of UTF-8 for the admin log: "signature" "text".
std::string QuotedEntry(std::string_view sig, std::string_view text);

}  // namespace quilltag::admin
