/*
 * Converts hook runs to and from the queue's one-line records, written as the run's what, a tab,
 * then its JSON. It also converts the watcher's failure count to and from three numbers on a line.
 */
#include "store/hook_queue_text.h"

#include <charconv>

namespace quilltag {

std::string HookQueueRecord(const HookRun& run) {
  std::string what = run.what;
  for (char& c : what) {
    // Tabs and line ends in what become blanks, so the record stays one line and its first tab
    // separates the two fields.
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  std::string json = run.json;
  if (!json.empty() && json.back() == '\n') json.pop_back();
  return what + "\t" + json + "\n";
}

std::vector<HookRun> ReadHookQueueText(std::string_view text) {
  std::vector<HookRun> runs;
  while (!text.empty()) {
    size_t end = text.find('\n');
    if (end == std::string_view::npos) break;  // the last record was never finished
    std::string_view line = text.substr(0, end);
    text.remove_prefix(end + 1);
    size_t tab = line.find('\t');
    // A record with no tab, or with nothing after it, is skipped without any report.
    if (tab == std::string_view::npos || tab + 1 == line.size()) continue;
    std::string_view json = line.substr(tab + 1);
    // Only text that starts with { and ends with } is kept as JSON; any other record is dropped.
    if (json.front() != '{' || json.back() != '}') continue;
    runs.push_back({std::string(json) + "\n", std::string(line.substr(0, tab))});
  }
  return runs;
}

std::string HookFailureCountText(const HookFailureCount& count) {
  return std::to_string(count.periodStart) + " " + std::to_string(count.named) + " " +
         std::to_string(count.counted) + "\n";
}

HookFailureCount ReadHookFailureCount(std::string_view text) {
  HookFailureCount count;
  int64_t values[3] = {0, 0, 0};
  const char* at = text.data();
  const char* end = text.data() + text.size();
  for (int64_t& value : values) {
    while (at < end && *at == ' ') ++at;
    // from_chars accepts a minus sign, hence the check for negatives. Any bad field yields the
    // zeroed default count.
    auto [next, error] = std::from_chars(at, end, value);
    if (error != std::errc() || value < 0) return {};
    at = next;
  }
  // The third number must be followed by a line feed: "100 2 5\n" reads as 100, 2 and 5, but "100
  // 2 5" without it gives the default.
  if (at == end || *at != '\n') return {};
  count.periodStart = values[0];
  count.named = values[1];
  count.counted = values[2];
  return count;
}

}  // namespace quilltag
