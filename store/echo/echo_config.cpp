#include "store/echo/echo_config.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/numeric.h"
#include "store/echo/message_area.h"

namespace quilltag {
namespace {

constexpr size_t kConfigLimit = 8192;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr const char* kKeys[] = {"AREA", "ADDRESS", "ORIGIN", "WALL", "DAILYCAP"};

// The number of single-byte edits that turn one word into the other.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The sentence for an unknown key; likely names the known key it is probably a misspelling of.
std::string UnknownKey(const std::string& key, std::string& likely) {
  std::string sentence = "unknown key " + key;
  for (const char* known : kKeys) {
    if (EditDistance(key, known) <= 2) {
      likely = known;
      return sentence + " (is it " + known + "?)";
    }
  }
  sentence += " (the keys are";
  for (const char* known : kKeys) sentence += std::string(" ") + known;
  return sentence + ")";
}

// A whole number of at most digits decimal digits from min to max.
std::optional<int> Whole(const std::string& value, size_t digits, int min, int max) {
  if (value.empty() || value.size() > digits) return std::nullopt;
  for (char c : value) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  int number = std::stoi(value);
  if (number < min || number > max) return std::nullopt;
  return number;
}

}  // namespace

EchoConfigReading ReadEchoConfigText(std::string_view content) {
  EchoConfigReading reading;
  EchoConfig& config = reading.config;
  auto fault = [&](size_t lineNumber, const std::string& what) {
    reading.problems.push_back(std::string(kEchoConfigName) + " line " +
                               std::to_string(lineNumber) + ": " + what);
  };
  if (content.starts_with(kByteOrderMark)) {
    content.remove_prefix(kByteOrderMark.size());
    reading.byteOrderMark = true;
  }
  bool haveArea = false, haveAddress = false;
  // Keys that were there, misspelt or with a wrong value: their line already says so.
  std::vector<std::string> mentioned;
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
    bool control = false;
    for (unsigned char c : key + value) control = control || c < 32 || c == 127;
    if (control) {
      fault(lineNumber, "control character in the line");
      continue;
    }
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys)) {
      std::string likely;
      fault(lineNumber, UnknownKey(key, likely));
      mentioned.push_back(likely);
      continue;
    }
    mentioned.push_back(key);
    if (value.empty()) {
      fault(lineNumber, key + " has no value");
      continue;
    }
    if (key == "AREA") {
      config.area = value;
      haveArea = true;
    } else if (key == "ADDRESS") {
      auto address = ParseFtnAddress(value);
      if (!address) {
        fault(lineNumber, "'" + value + "' is not an address like 2:1/1 (zone:net/node)");
        continue;
      }
      config.address = *address;
      haveAddress = true;
    } else if (key == "ORIGIN") {
      config.origin = value.substr(0, 50);
    } else if (key == "WALL") {
      std::optional<int> wall = Whole(value, 3, 0, 999);
      if (!wall) fault(lineNumber, "WALL must be a wall number from 0 to 999");
      config.wall = wall.value_or(0);
    } else {
      std::optional<int> cap = Whole(value, 4, 1, 9999);
      if (!cap) fault(lineNumber, "DAILYCAP must be a number of lines from 1 to 9999");
      config.dailyCap = cap.value_or(kDefaultDailyCap);
    }
  }
  auto wasMentioned = [&](const char* key) {
    return std::find(mentioned.begin(), mentioned.end(), key) != mentioned.end();
  };
  if (!haveArea && !wasMentioned("AREA")) {
    reading.problems.push_back(std::string(kEchoConfigName) + ": AREA is missing");
  }
  if (!haveAddress && !wasMentioned("ADDRESS")) {
    reading.problems.push_back(std::string(kEchoConfigName) + ": ADDRESS is missing");
  }
  if (config.origin.empty()) config.origin = "A QuillTag board";
  return reading;
}

EchoConfig ParseEchoConfig(std::string_view content) {
  EchoConfigReading reading = ReadEchoConfigText(content);
  if (!reading.problems.empty()) throw DoorFailure(reading.problems.front());
  return reading.config;
}

std::optional<EchoConfigReading> LookAtEchoConfig(const StoreFolder& folder) {
  std::string content;
  std::string problem;
  switch (ReadEchoFile(folder.In(kEchoConfigName), kConfigLimit, content, problem)) {
    case BoundedRead::kOk:
      return ReadEchoConfigText(content);
    case BoundedRead::kMissing:
      return std::nullopt;
    default: {
      EchoConfigReading reading;
      reading.problems.push_back(std::string(kEchoConfigName) + ": " + problem);
      return reading;
    }
  }
}

std::optional<EchoConfig> ReadEchoConfig(const StoreFolder& folder) {
  std::optional<EchoConfigReading> reading = LookAtEchoConfig(folder);
  if (!reading) return std::nullopt;
  if (!reading->problems.empty()) throw DoorFailure(reading->problems.front());
  return reading->config;
}

std::optional<EchoConfig> SharedWallConfig(const StoreFolder& folder, int wallNumber) {
  std::optional<EchoConfig> config = ReadEchoConfig(folder);
  if (!config || config->wall != wallNumber) return std::nullopt;
  // An area named from the door folder is found from it.
  config->area = folder.In(config->area);
  return config;
}

}  // namespace quilltag
