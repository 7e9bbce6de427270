#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/echo/ftn_address.h"
#include "store/echo/moderation.h"
#include "store/store_folder.h"

namespace quilltag {

// The sysop's echomail set-up in the door folder. Without it the wall is not shared.
inline constexpr const char* kEchoConfigName = "QTECHO.CFG";
// What the door remembers of the area: see echo_record.h.
inline constexpr const char* kEchoRecordName = "QTECHO.DAT";

struct EchoConfig {
  std::string area;  // the echo's *.msg folder
  FtnAddress address;
  std::string origin;               // the board's name on the origin line
  int wall = 0;                     // the /W number of the shared wall
  int dailyCap = kDefaultDailyCap;  // lines a day taken from one board
};

// A configuration file's content read through: the settings, and every mistake in it, one
// sentence each naming its line.
struct EchoConfigReading {
  EchoConfig config;
  std::vector<std::string> problems;
  // The file starts with a UTF-8 byte-order mark (as some editors write): it is skipped.
  bool byteOrderMark = false;
};

// The settings of a configuration file's content: "Key value" lines, blank lines and lines
// starting with # or ; ignored, keys in any case, a UTF-8 byte-order mark at the start skipped.
EchoConfigReading ReadEchoConfigText(std::string_view content);

// The same, throwing DoorFailure naming the first mistake.
EchoConfig ParseEchoConfig(std::string_view content);

// The door folder's configuration read through, as the door reads it: nothing when the folder
// has none; a file that cannot be read is one problem.
std::optional<EchoConfigReading> LookAtEchoConfig(const StoreFolder& folder);

// The door folder's configuration, or nothing when the folder has none. A file that cannot be
// read or is wrong throws DoorFailure.
std::optional<EchoConfig> ReadEchoConfig(const StoreFolder& folder);

// The configuration when the wall of this number is the shared one.
std::optional<EchoConfig> SharedWallConfig(const StoreFolder& folder, int wallNumber);

}  // namespace quilltag
