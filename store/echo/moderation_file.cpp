#include "store/echo/moderation_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "store/caller_match.h"
#include "store/echo/message_area.h"
#include "store/lock_wait.h"

namespace quilltag {
namespace {

constexpr size_t kModerationLimit = 512 * 1024;
constexpr size_t kCountsLimit = 64 * 1024;

constexpr std::string_view kHeader =
    "# Lines from the network that the shared wall never takes, and callers of this board who\n"
    "# may not post, written by quilltag-admin (block, unblock, remove). One rule a line, its\n"
    "# fields separated by tabs.\n";

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Unreadable lines named with why in the sentence for the diagnostic log, and named by number.
constexpr size_t kLinesNamed = 3;
constexpr size_t kLinesNumbered = 20;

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

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

bool IsFieldName(std::string_view word) {
  return word == "author" || word == "source" || word == "address";
}

// A value quoted in a problem: cut, so a line of garbage makes a short sentence.
std::string QuotedValue(std::string_view value) {
  return "'" + std::string(value.substr(0, 40)) + (value.size() > 40 ? "...'" : "'");
}

// A block's fields as names and values, from a line written with tabs: the words between tabs
// (runs of tabs and blanks around them are one separator).
bool FieldsAtTabs(std::string_view rest, std::vector<std::pair<std::string, std::string>>& fields,
                  std::string& why) {
  std::vector<std::string_view> parts;
  for (std::string_view part : Split(rest, '\t')) {
    part = Trimmed(part);
    if (!part.empty()) parts.push_back(part);
  }
  if (parts.size() % 2 != 0) {
    why = "the field " + QuotedValue(parts.back()) + " has no value (or one field too many)";
    return false;
  }
  for (size_t i = 0; i < parts.size(); i += 2) {
    fields.emplace_back(Lower(parts[i]), std::string(parts[i + 1]));
  }
  return true;
}

// The same from a line written with blanks: a field's value runs up to the next field name not
// yet given; a value in double quotes is taken as it stands.
bool FieldsAtBlanks(std::string_view rest, std::vector<std::pair<std::string, std::string>>& fields,
                    std::string& why) {
  struct Word {
    std::string text;
    bool quoted = false;
  };
  std::vector<Word> words;
  for (size_t i = 0; i < rest.size();) {
    if (IsBlank(rest[i])) {
      ++i;
      continue;
    }
    if (rest[i] == '"') {
      size_t close = rest.find('"', i + 1);
      if (close == std::string_view::npos) {
        why = "a double quote without its end";
        return false;
      }
      words.push_back({std::string(rest.substr(i + 1, close - i - 1)), true});
      i = close + 1;
      continue;
    }
    size_t end = i;
    while (end < rest.size() && !IsBlank(rest[end])) ++end;
    words.push_back({std::string(rest.substr(i, end - i)), false});
    i = end;
  }
  std::vector<std::string> given;
  auto startsField = [&](const Word& word) {
    const std::string name = Lower(word.text);
    return !word.quoted && IsFieldName(name) &&
           std::find(given.begin(), given.end(), name) == given.end();
  };
  for (size_t i = 0; i < words.size();) {
    if (!startsField(words[i])) {
      why = "expected author, source or address, not " + QuotedValue(words[i].text);
      return false;
    }
    std::string name = Lower(words[i].text);
    given.push_back(name);
    std::string value;
    for (++i; i < words.size() && !startsField(words[i]); ++i) {
      value += (value.empty() ? "" : " ") + words[i].text;
    }
    fields.emplace_back(name, value);
  }
  return true;
}

// The rule of one line, or why it cannot be read. A line of the kind removed gives its MSGID, one
// of the kind caller the caller's name.
bool ReadRuleLine(std::string_view line, std::optional<BlockRule>& block, std::string& removed,
                  std::string& caller, std::string& why) {
  const bool tabs = line.find('\t') != std::string_view::npos;
  size_t end = 0;
  while (end < line.size() && !IsBlank(line[end])) ++end;
  const std::string kind = Lower(line.substr(0, end));
  std::string_view rest = Trimmed(line.substr(end));
  if (kind == "removed") {
    if (tabs && rest.find('\t') != std::string_view::npos) {
      why = "a removed line holds one MSGID, and this one more fields";
      return false;
    }
    removed = StoredName(rest, Moderation::kMsgidLimit);
    if (removed.empty()) {
      why = "removed without a MSGID";
      return false;
    }
    return true;
  }
  if (kind == "caller") {
    // The rest of the line is the name: a caller's name may hold blanks.
    caller = KeptCallerName(rest);
    if (caller.empty()) {
      why = "caller without a name";
      return false;
    }
    return true;
  }
  if (kind != "block") {
    why = "not a rule (a rule starts with block, removed or caller)";
    return false;
  }
  std::vector<std::pair<std::string, std::string>> fields;
  if (!(tabs ? FieldsAtTabs(rest, fields, why) : FieldsAtBlanks(rest, fields, why))) return false;
  if (fields.empty()) {
    why = "block without anything to block";
    return false;
  }
  BlockRule rule;
  std::vector<std::string> given;
  for (const auto& [name, raw] : fields) {
    if (!IsFieldName(name)) {
      why = QuotedValue(name) + " is no field of a block (author, source, address)";
      return false;
    }
    if (std::find(given.begin(), given.end(), name) != given.end()) {
      why = name + " given twice";
      return false;
    }
    given.push_back(name);
    std::string value = StoredName(raw, Moderation::kNameLimit);
    if (value.empty()) {
      why = name + " without a value";
      return false;
    }
    if (name == "author") {
      rule.author = value;
    } else if (name == "source") {
      rule.source = value;
    } else {
      rule.address = ParseFtnAddress(value);
      if (!rule.address) {
        why = QuotedValue(value) + " is not an address like 2:1/1";
        return false;
      }
    }
  }
  if (!rule.IsValid()) {
    why = "an author alone blocks nothing: add a source or an address";
    return false;
  }
  block = rule;
  return true;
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

ModerationReading ReadModerationText(std::string_view text) {
  ModerationReading reading;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  size_t lineNumber = 0;
  EachLine(text, [&](std::string_view raw) {
    ++lineNumber;
    std::string_view line = Trimmed(raw);
    if (line.empty() || line.front() == '#') return;
    std::optional<BlockRule> block;
    std::string removed;
    std::string caller;
    std::string why;
    if (ReadRuleLine(line, block, removed, caller, why)) {
      if (!caller.empty()) {
        reading.moderation.AddCaller(caller);
        return;
      }
      if (!block) {
        reading.moderation.AddRemoved(removed);
        return;
      }
      if (reading.moderation.Blocks().size() < Moderation::kBlockLimit) {
        reading.moderation.AddBlock(*block);  // the same block twice is one
        return;
      }
      why = "more than " + std::to_string(Moderation::kBlockLimit) + " blocks";
    }
    reading.unreadable.push_back("line " + std::to_string(lineNumber) + ": " + why);
  });
  return reading;
}

Moderation DecodeModeration(std::string_view text) {
  return ReadModerationText(text).moderation;
}

std::string UnreadableLines(const std::vector<std::string>& unreadable) {
  std::string sentence = kModerationName;
  for (size_t k = 0; k < unreadable.size() && k < kLinesNamed; ++k) {
    sentence += (k == 0 ? " " : "; ") + unreadable[k];
  }
  // The others by their numbers ("line 12: ..." gives 12), as many as a log line holds.
  std::string numbers;
  size_t listed = kLinesNamed;
  for (; listed < unreadable.size() && listed < kLinesNumbered; ++listed) {
    const std::string& line = unreadable[listed];
    numbers += (numbers.empty() ? "" : ", ") + line.substr(5, line.find(':') - 5);
  }
  if (!numbers.empty()) {
    sentence += (listed - kLinesNamed == 1 ? "; also line " : "; also lines ") + numbers;
  }
  if (unreadable.size() > listed) {
    sentence += " and " + std::to_string(unreadable.size() - listed) + " more lines";
  }
  return sentence;
}

std::string EncodeDailyCounts(const DailyCounts& counts) {
  std::string out = "day " + std::to_string(counts.day) + "\n";
  for (const auto& [board, count] : counts.boards) {
    out += board + " " + std::to_string(count.lines) + (count.capped ? " capped" : "") + "\n";
  }
  return out;
}

DailyCounts DecodeDailyCounts(std::string_view text, size_t* unreadable) {
  DailyCounts counts;
  bool haveDay = false;
  size_t lines = 0;
  size_t notRead = 0;
  EachLine(text, [&](std::string_view line) {
    if (line.empty()) return;
    ++lines;
    std::vector<std::string_view> words = Split(line, ' ');
    int64_t number = 0;
    if (words.size() < 2 || words.size() > 3 || !WholeNumber(words[1], number)) {
      ++notRead;
      return;
    }
    if (words[0] == "day" && words.size() == 2) {
      counts.day = number;
      haveDay = true;
    } else if (haveDay && number >= 0 && number <= 1000000 && ParseFtnAddress(words[0]) &&
               (words.size() == 2 || words[2] == "capped")) {
      if (counts.boards.size() < DailyCounts::kBoardLimit) {
        counts.boards[std::string(words[0])] = {static_cast<int>(number), words.size() == 3};
      }
    } else {
      ++notRead;
    }
  });
  if (!haveDay) {
    notRead = lines;
    counts.boards.clear();
  }
  if (unreadable != nullptr) *unreadable = notRead;
  return counts;
}

std::optional<ModerationReading> LookAtModeration(const StoreFolder& folder) {
  std::string content;
  std::string problem;
  switch (ReadEchoFile(folder.In(kModerationName), kModerationLimit, content, problem)) {
    case BoundedRead::kOk:
      return ReadModerationText(content);
    case BoundedRead::kMissing:
      return std::nullopt;
    default: {
      ModerationReading reading;
      reading.fileProblem = std::string(kModerationName) + ": " + problem;
      return reading;
    }
  }
}

Moderation ReadModeration(const StoreFolder& folder) {
  std::string content;
  std::string problem;
  switch (ReadEchoFile(folder.In(kModerationName), kModerationLimit, content, problem)) {
    case BoundedRead::kOk: {
      ModerationReading reading = ReadModerationText(content);
      if (!reading.unreadable.empty()) throw DoorFailure(UnreadableLines(reading.unreadable));
      return std::move(reading.moderation);
    }
    case BoundedRead::kMissing:
      return Moderation{};
    default:
      throw DoorFailure(std::string(kModerationName) + ": " + problem);
  }
}

DailyCounts ReadDailyCounts(const StoreFolder& folder, std::string& problem) {
  std::string content;
  std::string why;
  problem.clear();
  switch (ReadEchoFile(folder.In(kDailyCountsName), kCountsLimit, content, why)) {
    case BoundedRead::kOk: {
      size_t unreadable = 0;
      DailyCounts counts = DecodeDailyCounts(content, &unreadable);
      // A damaged file (a binary one, a line cut short) loses the counts of what cannot be read.
      if (unreadable > 0) {
        problem = std::string(kDailyCountsName) + ": " + std::to_string(unreadable) +
                  (unreadable == 1 ? " line" : " lines") +
                  " cannot be read: the daily cap counts the lines they held again from none";
      }
      return counts;
    }
    case BoundedRead::kMissing:
      return DailyCounts{};
    default:
      problem = std::string(kDailyCountsName) + " not read (" + why +
                "): the daily cap counts today's lines again from none";
      return DailyCounts{};
  }
}

DailyCounts ReadDailyCounts(const StoreFolder& folder) {
  std::string problem;
  return ReadDailyCounts(folder, problem);
}

bool TryWriteDailyCounts(const StoreFolder& folder, const DailyCounts& counts,
                         std::string& problem) {
  const std::string path = folder.In(kDailyCountsName);
  try {
    ReplaceFile(path, path + ".tmp", EncodeDailyCounts(counts));
    return true;
  } catch (const DoorFailure& failure) {
    problem = std::string(kDailyCountsName) + " cannot be written (" + failure.what() +
              "): the daily cap counts each take-in's lines on their own until it can";
    return false;
  }
}

ModerationState ReadModerationState(const StoreFolder& folder, std::string& countsProblem) {
  Moderation rules = ReadModeration(folder);
  return {std::move(rules), ReadDailyCounts(folder, countsProblem)};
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
    ModerationReading reading = ReadModerationText(content);
    // A rewrite would drop the lines it cannot read, and with them what the sysop meant.
    if (!reading.unreadable.empty()) {
      throw DoorFailure(UnreadableLines(reading.unreadable) + ": mend " + kModerationName +
                        " first");
    }
    change(reading.moderation);
    ReplaceFile(path, path + ".tmp", EncodeModeration(reading.moderation), locked.st_mode & 07777);
    return;
  }
}

}  // namespace quilltag
