#include "store/echo/moderation.h"

#include <algorithm>

#include "platform/numeric.h"
#include "store/caller_match.h"

namespace quilltag {
namespace {

constexpr int64_t kSecondsPerDay = 24 * 3600;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// An IBOL pipe code: | and two digits from 00 to 23.
bool PipeCodeAt(std::string_view text, size_t i) {
  if (text[i] != '|' || i + 2 >= text.size() || !IsDigit(text[i + 1]) || !IsDigit(text[i + 2])) {
    return false;
  }
  int value = (text[i + 1] - '0') * 10 + (text[i + 2] - '0');
  return value <= 23;
}

}  // namespace

std::string ComparableName(std::string_view name) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (PipeCodeAt(name, i)) {
      i += 2;
      continue;
    }
    if (name[i] == '`' && i + 1 < name.size()) {
      ++i;
      continue;
    }
    // A control byte shows as a blank on the wall, so it counts as one.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= 32 || c == 127) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += static_cast<char>(c);
  }
  return UpperCase(out);
}

std::string CapReachedProblem(const NetworkPosting& posting, int dailyCap) {
  return "echomail: board " + FtnAddressText(posting.board) + " (\"" + posting.source +
         "\") sent more than its " + std::to_string(dailyCap) +
         " lines for today (DAILYCAP): its further lines today are not taken";
}

std::string StoredName(std::string_view text, size_t limit) {
  std::string out;
  for (unsigned char c : text) {
    if (c >= 32 && c != 127) out += static_cast<char>(c);
  }
  out = TrimBlanks(out);
  if (out.size() > limit) out = TrimBlanks(out.substr(0, limit));
  return out;
}

bool BlockRule::IsValid() const {
  return !source.empty() || address.has_value();
}

bool BlockRule::SameAs(const BlockRule& other) const {
  return ComparableName(author) == ComparableName(other.author) &&
         ComparableName(source) == ComparableName(other.source) && address == other.address;
}

std::string BlockRule::Describe() const {
  std::string out;
  if (!author.empty()) out = "author \"" + author + "\" at ";
  if (!source.empty()) out += "source \"" + source + "\"";
  if (address)
    out += std::string(source.empty() ? "" : " ") + "address " + FtnAddressText(*address);
  return out;
}

bool Moderation::AddBlock(const BlockRule& rule) {
  if (!rule.IsValid() || blocks_.size() >= kBlockLimit) return false;
  for (const BlockRule& block : blocks_) {
    if (block.SameAs(rule)) return false;
  }
  blocks_.push_back(rule);
  compared_.push_back({ComparableName(rule.author), ComparableName(rule.source)});
  return true;
}

bool Moderation::RemoveBlock(const BlockRule& rule) {
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (blocks_[i].SameAs(rule)) {
      blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
      compared_.erase(compared_.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  }
  return false;
}

void Moderation::AddRemoved(std::string_view msgid) {
  std::string compared = ComparableName(msgid);
  if (compared.empty() || !removedIndex_.insert(compared).second) return;
  removed_.emplace_back(msgid);
  while (removed_.size() > kRemovedLimit) {
    removedIndex_.erase(ComparableName(removed_.front()));
    removed_.pop_front();
  }
}

bool Moderation::IsRemoved(std::string_view msgid) const {
  return removedIndex_.count(ComparableName(msgid)) != 0;
}

bool Moderation::ForgetRemoved(std::string_view msgid) {
  std::string compared = ComparableName(msgid);
  if (removedIndex_.erase(compared) == 0) return false;
  std::erase_if(removed_,
                [&](const std::string& kept) { return ComparableName(kept) == compared; });
  return true;
}

bool Moderation::AddCaller(std::string_view name) {
  std::string kept = KeptCallerName(name);
  if (kept.empty() || IsCallerBlocked(kept) || callers_.size() >= kBlockLimit) return false;
  callers_.push_back(std::move(kept));
  return true;
}

bool Moderation::RemoveCaller(std::string_view name) {
  return std::erase_if(callers_,
                       [&](const std::string& kept) { return SameCallerName(kept, name); }) != 0;
}

bool Moderation::IsCallerBlocked(std::string_view name) const {
  return std::any_of(callers_.begin(), callers_.end(),
                     [&](const std::string& kept) { return SameCallerName(kept, name); });
}

const BlockRule* Moderation::MatchingBlock(const NetworkPosting& posting) const {
  const std::string author = ComparableName(posting.author);
  const std::string source = ComparableName(posting.source);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const BlockRule& block = blocks_[i];
    if (block.address && !(*block.address == posting.board)) continue;
    if (!compared_[i].source.empty() && compared_[i].source != source) continue;
    if (!compared_[i].author.empty() && compared_[i].author != author) continue;
    return &block;
  }
  return nullptr;
}

ModerationVerdict Moderate(const Moderation& moderation, int dailyCap,
                           const NetworkPosting& posting, int64_t now, DailyCounts& counts) {
  if (moderation.IsRemoved(posting.msgid)) return ModerationVerdict::kRemoved;
  if (moderation.MatchingBlock(posting) != nullptr) return ModerationVerdict::kBlocked;
  // Whole days, also for times before the epoch.
  int64_t day = now >= 0 ? now / kSecondsPerDay : -((-now + kSecondsPerDay - 1) / kSecondsPerDay);
  if (counts.day != day) {
    counts.day = day;
    counts.lines.clear();
  }
  const std::string board = FtnAddressText(posting.board);
  auto found = counts.lines.find(board);
  if (found == counts.lines.end()) {
    if (counts.lines.size() >= DailyCounts::kBoardLimit) return ModerationVerdict::kOverCap;
    found = counts.lines.emplace(board, 0).first;
  }
  // Counted up to one past the cap, so that only the first line past it says so.
  int& sent = found->second;
  if (sent > dailyCap) return ModerationVerdict::kOverCap;
  ++sent;
  return sent <= dailyCap ? ModerationVerdict::kTake : ModerationVerdict::kCapReached;
}

}  // namespace quilltag
