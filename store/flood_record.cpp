#include "store/flood_record.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "platform/bounded_file.h"
#include "platform/file_io.h"
#include "platform/numeric.h"
#include "store/caller_match.h"

namespace quilltag {
namespace {

// The record can only hold what the cap lets it: a bigger file is somebody else's.
constexpr size_t kRecordReadCap = kFloodRecordCap * (kFloodNameCap + 24);

struct FloodEntry {
  int64_t postedAt;
  std::string name;
};

// One entry a line: the posting time in seconds since 1970, a blank, the name. Lines that do not
// read so are passed over.
std::vector<FloodEntry> ParseRecord(std::string_view record) {
  std::vector<FloodEntry> entries;
  while (!record.empty()) {
    size_t end = record.find('\n');
    std::string_view line = record.substr(0, end);
    record = end == std::string_view::npos ? std::string_view() : record.substr(end + 1);
    int64_t postedAt = 0;
    auto [rest, error] = std::from_chars(line.data(), line.data() + line.size(), postedAt);
    if (error != std::errc() || rest == line.data() + line.size() || *rest != ' ') continue;
    std::string_view name(rest + 1, static_cast<size_t>(line.data() + line.size() - rest - 1));
    entries.push_back({postedAt, KeptCallerName(name)});
  }
  return entries;
}

// A posting still counts when it was made less than the limit ago (and not in the future: a
// clock set back must not lock a caller out for longer than the limit).
bool StillCounts(const FloodEntry& entry, int64_t now, int minutes) {
  int64_t age = now - entry.postedAt;
  return age >= 0 && age < static_cast<int64_t>(minutes) * 60;
}

std::string ReadRecord(const std::string& path) {
  std::string problem;
  FileHandle file = TryOpenRegularFile(path, O_RDONLY, 0, problem);
  if (!file.IsOpen()) return {};
  return ReadToEnd(file.Get(), kRecordReadCap);
}

}  // namespace

std::string FloodRecordName(int wallNumber) {
  return "QTFLOOD." + TrimmedNumberText(wallNumber);
}

int64_t SecondsUntilNextPost(std::string_view record, std::string_view name, int64_t now,
                             int minutes) {
  if (minutes <= 0) return 0;
  std::string caller = KeptCallerName(name);
  int64_t wait = 0;
  for (const FloodEntry& entry : ParseRecord(record)) {
    if (!SameCallerName(entry.name, caller) || !StillCounts(entry, now, minutes)) continue;
    wait = std::max(wait, entry.postedAt + static_cast<int64_t>(minutes) * 60 - now);
  }
  return wait;
}

std::string RecordWithPosting(std::string_view record, std::string_view name, int64_t now,
                              int minutes) {
  std::string caller = KeptCallerName(name);
  std::vector<FloodEntry> kept;
  for (FloodEntry& entry : ParseRecord(record)) {
    if (!SameCallerName(entry.name, caller) && StillCounts(entry, now, minutes))
      kept.push_back(std::move(entry));
  }
  std::stable_sort(kept.begin(), kept.end(), [](const FloodEntry& a, const FloodEntry& b) {
    return a.postedAt < b.postedAt;
  });
  if (kept.size() >= kFloodRecordCap) {
    kept.erase(kept.begin(), kept.end() - static_cast<ptrdiff_t>(kFloodRecordCap - 1));
  }
  kept.push_back({now, caller});
  std::string text;
  for (const FloodEntry& entry : kept) {
    text += std::to_string(entry.postedAt) + " " + entry.name + "\n";
  }
  return text;
}

int64_t SecondsBeforePosting(const std::string& recordPath, std::string_view name, int64_t now,
                             int minutes) {
  if (minutes <= 0) return 0;
  return SecondsUntilNextPost(ReadRecord(recordPath), name, now, minutes);
}

void RecordPosting(const std::string& recordPath, std::string_view name, int64_t now, int minutes) {
  if (minutes <= 0) return;
  // A record shared by two folders through a link stays shared: the file behind it is replaced.
  std::string path = FileBehind(recordPath);
  ReplaceFile(path, path + ".tmp", RecordWithPosting(ReadRecord(path), name, now, minutes));
}

}  // namespace quilltag
