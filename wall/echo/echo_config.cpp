#include "wall/echo/echo_config.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "session/numeric.h"
#include "wall/echo/message_area.h"

namespace quilltag {
namespace {

constexpr size_t kConfigLimit = 8192;

[[noreturn]] void ConfigFault(size_t lineNumber, const std::string& what) {
  throw DoorFailure(std::string(kEchoConfigName) + " line " + std::to_string(lineNumber) + ": " +
                    what);
}

}  // namespace

EchoConfig ParseEchoConfig(std::string_view content) {
  EchoConfig config;
  bool haveArea = false, haveAddress = false, haveWall = false;
  size_t lineNumber = 0;
  // Editors on other systems start a UTF-8 file with a byte-order mark.
  if (content.starts_with("\xEF\xBB\xBF")) content.remove_prefix(3);
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string line(content.substr(0, end));
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (char& c : line) {
      if (c == '\t') c = ' ';
    }
    line = TrimBlanks(line);
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    size_t blank = line.find(' ');
    std::string key = UpperCase(line.substr(0, blank));
    std::string value = blank == std::string::npos ? "" : TrimBlanks(line.substr(blank + 1));
    for (unsigned char c : value) {
      if (c < 32 || c == 127) ConfigFault(lineNumber, "control character in the value");
    }
    if (value.empty()) ConfigFault(lineNumber, key + " has no value");
    if (key == "AREA") {
      config.area = value;
      haveArea = true;
    } else if (key == "ADDRESS") {
      auto address = ParseFtnAddress(value);
      if (!address) ConfigFault(lineNumber, "'" + value + "' is not an address like 2:1/1");
      config.address = *address;
      haveAddress = true;
    } else if (key == "ORIGIN") {
      config.origin = value.substr(0, 50);
    } else if (key == "WALL") {
      bool digits = value.size() <= 3;
      for (char c : value) digits = digits && c >= '0' && c <= '9';
      if (!digits) ConfigFault(lineNumber, "WALL must be a wall number from 0 to 999");
      config.wall = std::stoi(value);
      haveWall = true;
    } else {
      ConfigFault(lineNumber, "unknown key " + key);
    }
  }
  if (!haveArea) throw DoorFailure(std::string(kEchoConfigName) + ": AREA is missing");
  if (!haveAddress) throw DoorFailure(std::string(kEchoConfigName) + ": ADDRESS is missing");
  if (!haveWall) config.wall = 0;
  if (config.origin.empty()) config.origin = "A QuillTag board";
  return config;
}

std::optional<EchoConfig> ReadEchoConfig() {
  std::string content;
  std::string problem;
  switch (ReadEchoFile(kEchoConfigName, kConfigLimit, content, problem)) {
    case BoundedRead::kOk:
      return ParseEchoConfig(content);
    case BoundedRead::kMissing:
      return std::nullopt;
    default:
      throw DoorFailure(std::string(kEchoConfigName) + ": " + problem);
  }
}

std::optional<EchoConfig> SharedWallConfig(const Session& s) {
  std::optional<EchoConfig> config = ReadEchoConfig();
  if (!config || config->wall != s.options.WallNumber) return std::nullopt;
  return config;
}

}  // namespace quilltag
