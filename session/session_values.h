#pragma once

#include <cstdint>
#include <string>

#include "store/caller_match.h"

namespace quilltag {

// Where the theme puts the wall and the main loop's prompt and messages.
struct ThemeLayout {
  int16_t SigColumn = 6;
  int16_t SigTopRow = 9;
  int16_t TextColumn = 22;
  int16_t TextTopRow = 9;
  int16_t KeyColumn = 71;
  int16_t KeyRow = 20;
  int16_t MessageColumn = 9;
  int16_t MessageRow = 22;
  int16_t SigColor = 11;
  int16_t TextColor = 3;
};

// The options of the command line (and what they pick).
struct SessionOptions {
  // The command tail: the program's arguments joined by single blanks.
  std::string CommandTail;
  // The same as typed, before it is capitalised: what the sysop is told of is named as typed.
  std::string CommandTailAsTyped;
  int16_t NodeNumber = 0;
  int16_t ThemeNumber = 0;
  int16_t ThemeRange = 0;
  int16_t AskAdd = 0;
  int16_t UseRealName = 0;
  int16_t NoLog = 0;
  int16_t Utf8Caller = 0;
  int16_t Utf8Keys = 0;      // /K: the caller types UTF-8; what is sent stays CP437
  int16_t LiveWall = 0;      // /L: other nodes' postings appear at the command prompt
  int16_t FloodMinutes = 0;  // /F n: a caller may post once every n minutes (0: no limit)
  int16_t HistoryKeys = 0;   // /H: H at the command prompt pages back through earlier lines
  int16_t ColorPreview = 0;  // /C: the line editor shows the line in its colours while typed
  int16_t PlainWall = 0;     // /T: callers without ANSI read a plain-text wall instead of leaving
  int16_t WallNumber = 0;
  std::string WallFileName = "Wall.0";
  std::string ThemeName;
};

// What the drop file says of the caller and their connection.
struct CallerValues {
  std::string UserName;
  int32_t MinutesLeft = 0;
  int32_t SecondsLeft = 0;
  int16_t AnsiState = 0;
  // 1 when the drop file gives the caller's ANSI value and it says no ANSI (AnsiState is 0 then
  // too, as it is when the drop file says nothing).
  int16_t DropSaysNoAnsi = 0;
  int16_t CommPort = 0;
  // How the door-file description's name field cut UserName, so that a name the sysop blocked
  // is cut the same way before it is compared.
  CallerNameCut NameCut;
};

}  // namespace quilltag
