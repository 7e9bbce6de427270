#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag {

// One run of the sysop's hook waiting its turn: the JSON the program reads (see hook_json.h) and
// the words that name the line in a diagnostic.
struct HookRun {
  std::string json;  // one line, ending in a line feed
  std::string what;  // "\"Rita\" posted 2026-12-13T14:06:23Z"
};

// The queue file's record of a run: the words, a tab and the JSON, on one line. A tab or a line
// end in the words becomes a blank; the JSON never holds one unescaped.
std::string HookQueueRecord(const HookRun& run);

// The runs of a queue file's text, oldest first. A line that is not a whole record (a run cut
// short by a full disk or a kill) is left out.
std::vector<HookRun> ReadHookQueueText(std::string_view text);

// How many of the hook's failures have been named in the diagnostic log in the hour that began at
// periodStart (seconds since 1970) and how many more were only counted.
struct HookFailureCount {
  int64_t periodStart = 0;
  int64_t named = 0;
  int64_t counted = 0;
};

// "periodStart named counted" on one line; text that does not read so is a fresh count.
std::string HookFailureCountText(const HookFailureCount& count);
HookFailureCount ReadHookFailureCount(std::string_view text);

}  // namespace quilltag
