#include "store/echo/moderation_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "store/echo/message_area.h"
#include "store/lock_wait.h"

namespace quilltag {
namespace {

constexpr size_t kModerationLimit = 512 * 1024;
constexpr size_t kCountsLimit = 64 * 1024;

constexpr std::string_view kHeader =
    "# Lines from the network that the shared wall never takes, written by quilltag-admin\n"
    "# (block, unblock, remove). One rule a line, its fields separated by tabs.\n";

std::vector<std::string_view> Split(std::string_view line, char separator) {
  std::vector<std::string_view> fields;
  for (;;) {
    size_t at = line.find(separator);
    fields.push_back(line.substr(0, at));
    if (at == std::string_view::npos) return fields;
    line.remove_prefix(at + 1);
  }
}

// Calls use on each line without its line end.
template <typename Use>
void EachLine(std::string_view text, Use use) {
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    use(line);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  }
}

std::optional<BlockRule> DecodeBlock(const std::vector<std::string_view>& fields) {
  if (fields.size() % 2 != 1) return std::nullopt;
  BlockRule rule;
  for (size_t i = 1; i + 1 < fields.size(); i += 2) {
    std::string value = StoredName(fields[i + 1], Moderation::kNameLimit);
    if (value.empty()) return std::nullopt;
    if (fields[i] == "author") {
      rule.author = value;
    } else if (fields[i] == "source") {
      rule.source = value;
    } else if (fields[i] == "address") {
      rule.address = ParseFtnAddress(value);
      if (!rule.address) return std::nullopt;
    } else {
      return std::nullopt;
    }
  }
  if (!rule.IsValid()) return std::nullopt;
  return rule;
}

bool WholeNumber(std::string_view text, int64_t& value) {
  if (text.empty() || text.size() > 18) return false;
  bool negative = text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  return true;
}

}  // namespace

std::string EncodeModeration(const Moderation& moderation) {
  std::string out(kHeader);
  for (const BlockRule& rule : moderation.Blocks()) {
    out += "block";
    if (!rule.author.empty()) out += "\tauthor\t" + rule.author;
    if (!rule.source.empty()) out += "\tsource\t" + rule.source;
    if (rule.address) out += "\taddress\t" + FtnAddressText(*rule.address);
    out += "\n";
  }
  for (const std::string& msgid : moderation.Removed()) out += "removed\t" + msgid + "\n";
  for (const std::string& name : moderation.BlockedCallers()) out += "caller\t" + name + "\n";
  return out;
}

Moderation DecodeModeration(std::string_view text) {
  Moderation moderation;
  EachLine(text, [&](std::string_view line) {
    if (line.empty() || line.front() == '#') return;
    std::vector<std::string_view> fields = Split(line, '\t');
    if (fields[0] == "block") {
      if (std::optional<BlockRule> rule = DecodeBlock(fields)) moderation.AddBlock(*rule);
    } else if (fields[0] == "removed" && fields.size() == 2) {
      moderation.AddRemoved(StoredName(fields[1], Moderation::kNameLimit));
    } else if (fields[0] == "caller" && fields.size() == 2) {
      moderation.AddCaller(fields[1]);
    }
  });
  return moderation;
}

std::string EncodeDailyCounts(const DailyCounts& counts) {
  std::string out = "day " + std::to_string(counts.day) + "\n";
  for (const auto& [board, lines] : counts.lines) {
    out += board + " " + std::to_string(lines) + "\n";
  }
  return out;
}

DailyCounts DecodeDailyCounts(std::string_view text) {
  DailyCounts counts;
  bool haveDay = false;
  EachLine(text, [&](std::string_view line) {
    std::vector<std::string_view> words = Split(line, ' ');
    int64_t number = 0;
    if (words.size() != 2 || !WholeNumber(words[1], number)) return;
    if (words[0] == "day") {
      counts.day = number;
      haveDay = true;
    } else if (haveDay && number >= 0 && number <= 1000000 && ParseFtnAddress(words[0]) &&
               counts.lines.size() < DailyCounts::kBoardLimit) {
      counts.lines[std::string(words[0])] = static_cast<int>(number);
    }
  });
  if (!haveDay) counts.lines.clear();
  return counts;
}

Moderation ReadModeration(const StoreFolder& folder) {
  std::string content;
  std::string problem;
  switch (ReadEchoFile(folder.In(kModerationName), kModerationLimit, content, problem)) {
    case BoundedRead::kOk:
      return DecodeModeration(content);
    case BoundedRead::kMissing:
      return Moderation{};
    default:
      throw DoorFailure(std::string(kModerationName) + ": " + problem);
  }
}

DailyCounts ReadDailyCounts(const StoreFolder& folder) {
  std::string content;
  std::string problem;
  if (ReadEchoFile(folder.In(kDailyCountsName), kCountsLimit, content, problem) !=
      BoundedRead::kOk) {
    return DailyCounts{};
  }
  return DecodeDailyCounts(content);
}

void WriteDailyCounts(const StoreFolder& folder, const DailyCounts& counts) {
  const std::string path = folder.In(kDailyCountsName);
  ReplaceFile(path, path + ".tmp", EncodeDailyCounts(counts));
}

ModerationState ReadModerationState(const StoreFolder& folder) {
  return {ReadModeration(folder), ReadDailyCounts(folder)};
}

void ChangeModeration(const StoreFolder& folder, const std::function<void(Moderation&)>& change,
                      const LockWaitHook& whileWaiting) {
  const std::string path = folder.In(kModerationName);
  // The file is replaced by renaming a new one over it: a lock won on a file that has meanwhile
  // been replaced guards nothing, so then the new one is locked instead.
  for (;;) {
    FileHandle file = OpenRegularFile(path, O_RDWR | O_CREAT | O_NOFOLLOW, 0644);
    WaitForLock(file.Get(), LOCK_EX, kModerationName, whileWaiting);
    struct stat locked {};
    struct stat current {};
    if (::fstat(file.Get(), &locked) != 0) ThrowFileFailure("stat", kModerationName);
    if (::stat(path.c_str(), &current) != 0) {
      if (errno == ENOENT) continue;
      ThrowFileFailure("stat", kModerationName);
    }
    if (locked.st_dev != current.st_dev || locked.st_ino != current.st_ino) continue;
    std::string content = ReadToEnd(file.Get(), kModerationLimit + 1, kModerationName);
    if (content.size() > kModerationLimit) {
      throw DoorFailure(std::string(kModerationName) + ": larger than " +
                        std::to_string(kModerationLimit) + " bytes");
    }
    Moderation moderation = DecodeModeration(content);
    change(moderation);
    ReplaceFile(path, path + ".tmp", EncodeModeration(moderation), locked.st_mode & 07777);
    return;
  }
}

}  // namespace quilltag
