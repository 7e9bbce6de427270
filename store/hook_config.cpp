/*
 * Reads the hook's settings into a command and a timeout, collecting every mistake as a sentence
 * that names its line instead of stopping at the first one. ReadHookConfigText parses text already
 * in memory. LookAtHookConfig opens the folder's file, reads it up to a cap and passes the text
 * on; a failure to open or read becomes a single problem. A missing file gives no result at all,
 * so a caller can tell no hook from a broken one.
 */
#include "store/hook_config.h"

#include <fcntl.h>

#include <cerrno>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/numeric.h"

namespace quilltag {
namespace {

constexpr size_t kConfigCap = 8192;
constexpr size_t kMostArguments = 64;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Splits only on blanks and tabs, so a quote is an ordinary byte: the text "a b" in quotes comes
// out as two words, the first starting and the second ending with a quote. An empty word is never
// produced.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    size_t end = text.find_first_of(" \t", at);
    if (end == std::string_view::npos) end = text.size();
    words.emplace_back(text.substr(at, end - at));
    at = end;
  }
  return words;
}

}  // namespace

HookConfigReading ReadHookConfigText(std::string_view content) {
  HookConfigReading reading;
  HookConfig config;
  bool haveCommand = false;
  bool haveTimeout = false;
  auto fault = [&](size_t lineNumber, const std::string& what) {
    reading.problems.push_back(std::string(kHookConfigName) + " line " +
                               std::to_string(lineNumber) + ": " + what);
  };
  if (content.starts_with(kByteOrderMark)) content.remove_prefix(kByteOrderMark.size());
  size_t lineNumber = 0;
  while (!content.empty()) {
    size_t end = content.find('\n');
    std::string_view line = content.substr(0, end);
    // Without a line feed, the rest of the content is the last line, and the loop ends after it.
    content = end == std::string_view::npos ? std::string_view() : content.substr(end + 1);
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string> words = Words(line);
    // A comment mark counts only as the first byte of the first word; front() is always valid
    // because Words never yields an empty word.
    if (words.empty() || words[0].front() == '#' || words[0].front() == ';') continue;
    std::string key = UpperCase(words[0]);
    if (key == "COMMAND") {
      if (haveCommand) {
        fault(lineNumber, "a second COMMAND (one program runs for each line)");
      } else if (words.size() < 2) {
        fault(lineNumber, "COMMAND names no program");
      } else if (words.size() - 1 > kMostArguments) {
        fault(lineNumber, "COMMAND has more than " + std::to_string(kMostArguments) + " words");
      } else {
        config.command.assign(words.begin() + 1, words.end());
      }
      // Set even when the line had a fault, so the end does not also report "no COMMAND line", and
      // a later COMMAND is reported as a second one.
      haveCommand = true;
    } else if (key == "TIMEOUT") {
      const std::string value = words.size() == 2 ? words[1] : "";
      // Four digits at most keeps stoi within range: "90000" fails here, gives 0 seconds and is
      // reported as out of range, while "0600" gives 600.
      bool digits = !value.empty() && value.size() <= 4 &&
                    value.find_first_not_of("0123456789") == std::string::npos;
      int seconds = digits ? std::stoi(value) : 0;
      if (haveTimeout) {
        fault(lineNumber, "a second TIMEOUT");
      } else if (seconds < 1 || seconds > kLongestHookTimeout) {
        fault(lineNumber, "TIMEOUT must be a number of seconds from 1 to " +
                              std::to_string(kLongestHookTimeout));
      } else {
        config.timeoutSeconds = seconds;
      }
      haveTimeout = true;
    } else {
      fault(lineNumber, "unknown key " + words[0] + " (the keys are COMMAND and TIMEOUT)");
    }
  }
  if (!haveCommand) {
    reading.problems.push_back(std::string(kHookConfigName) + ": no COMMAND line");
  }
  // Config is only handed out when no line had a problem, so a half-valid file runs nothing.
  if (reading.problems.empty()) reading.config = std::move(config);
  return reading;
}

std::optional<HookConfigReading> LookAtHookConfig(const StoreFolder& folder) {
  std::string problem;
  const std::string path = folder.In(kHookConfigName);
  FileHandle file = TryOpenRegularFile(path, O_RDONLY, 0, problem);
  if (!file.IsOpen()) {
    if (errno == ENOENT) return std::nullopt;
    HookConfigReading reading;
    reading.problems.push_back(std::string(kHookConfigName) + ": " + problem);
    return reading;
  }
  try {
    return ReadHookConfigText(ReadCapped(file.Get(), path, kConfigCap));
  } catch (const DoorFailure& failure) {
    HookConfigReading reading;
    reading.problems.push_back(failure.what());
    return reading;
  }
}

}  // namespace quilltag
