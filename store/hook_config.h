#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/store_folder.h"

namespace quilltag {

// The sysop's hook in the door folder: a program run once for every line that comes to stand on
// a wall (see hook_runner.h). Without the file no program runs.
inline constexpr const char* kHookConfigName = "QTHOOK.CFG";

inline constexpr int kDefaultHookTimeout = 10;
inline constexpr int kLongestHookTimeout = 3600;

struct HookConfig {
  std::vector<std::string> command;  // the program and its arguments
  int timeoutSeconds = kDefaultHookTimeout;
};

// The file's content read through: "Key value" lines as in QTECHO.CFG (keys in any case, blank
// lines and lines starting with # or ; ignored, a UTF-8 byte-order mark at the start skipped):
// COMMAND <program> [arguments] (split on blanks and tabs, never given to a shell) and TIMEOUT
// <seconds> (1-3600, 10 without it). Every mistake is one sentence naming its line; with any,
// config is nothing.
struct HookConfigReading {
  std::optional<HookConfig> config;
  std::vector<std::string> problems;
};
HookConfigReading ReadHookConfigText(std::string_view content);

// The door folder's hook: nothing when the folder has no QTHOOK.CFG; a file that cannot be read
// is one problem.
std::optional<HookConfigReading> LookAtHookConfig(const StoreFolder& folder);

}  // namespace quilltag
