#include "store/echo/moderation.h"

#include <algorithm>

#include "platform/numeric.h"
#include "store/caller_match.h"
#include "store/echo/pipe_codes.h"

namespace quilltag {
namespace {

constexpr int64_t kSecondsPerDay = 24 * 3600;

// The names a block is compared by: as given, and as a message's author and source show.
struct NameForms {
  std::string whole;
  std::string shown;
};

NameForms AuthorForms(std::string_view author) {
  return {ComparableName(author), ComparableName(SignatureOfAuthor(author))};
}

NameForms SourceForms(std::string_view source) {
  return {ComparableName(source), ComparableName(SourceAsShown(source))};
}

// A block's name matches when it is the posting's in either form; an empty block name matches any.
bool Matches(const std::string& blockWhole, const std::string& blockShown,
             const NameForms& posting) {
  return blockWhole.empty() || blockWhole == posting.whole || blockShown == posting.shown;
}

}  // namespace

std::string ComparableName(std::string_view name) {
  std::string out;
  bool blank = false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (size_t length = PipeCodeLength(name, i); length > 0) {
      i += length - 1;
      continue;
    }
    if (name[i] == '`' && i + 1 < name.size()) {
      ++i;
      continue;
    }
    // A control byte shows as a blank on the wall, and so does 255, the code page's own blank.
    unsigned char c = static_cast<unsigned char>(name[i]);
    if (c <= 32 || c == 127 || c == 255) {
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
  return "board " + FtnAddressText(posting.board) + " (\"" + posting.source +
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
  NameForms author = AuthorForms(rule.author);
  NameForms source = SourceForms(rule.source);
  compared_.push_back({author.whole, author.shown, source.whole, source.shown});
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

bool Moderation::IsCallerBlocked(std::string_view name, const CallerNameCut& cut) const {
  return std::any_of(callers_.begin(), callers_.end(), [&](const std::string& kept) {
    return BlockedCallerMatches(kept, name, cut);
  });
}

const BlockRule* Moderation::MatchingBlock(const NetworkPosting& posting) const {
  // The author as given and as its signature stands on the wall; the source as given and as cut.
  const NameForms author{ComparableName(posting.author), ComparableName(posting.sig)};
  const NameForms source = SourceForms(posting.source);
  for (size_t i = 0; i < blocks_.size(); ++i) {
    const BlockRule& block = blocks_[i];
    const Compared& compared = compared_[i];
    if (block.address && !(*block.address == posting.board)) continue;
    if (!Matches(compared.source, compared.sourceShown, source)) continue;
    if (!Matches(compared.author, compared.authorShown, author)) continue;
    return &block;
  }
  return nullptr;
}

namespace {

// Makes room for one more board: the board with the fewest lines goes (one the cap refused only
// when every board's cap did), so a board near or at its cap is the last to be forgotten.
void ForgetFewest(DailyCounts& counts) {
  auto fewest = counts.boards.end();
  for (auto it = counts.boards.begin(); it != counts.boards.end(); ++it) {
    if (fewest == counts.boards.end() ||
        std::make_pair(it->second.capped, it->second.lines) <
            std::make_pair(fewest->second.capped, fewest->second.lines)) {
      fewest = it;
    }
  }
  if (fewest != counts.boards.end()) counts.boards.erase(fewest);
}

}  // namespace

ModerationVerdict Moderate(const Moderation& moderation, int dailyCap,
                           const NetworkPosting& posting, int64_t localNow, DailyCounts& counts) {
  if (moderation.IsRemoved(posting.msgid)) return ModerationVerdict::kRemoved;
  if (moderation.MatchingBlock(posting) != nullptr) return ModerationVerdict::kBlocked;
  // Whole days, also for times before the epoch.
  int64_t day = localNow >= 0 ? localNow / kSecondsPerDay
                              : -((-localNow + kSecondsPerDay - 1) / kSecondsPerDay);
  if (counts.day != day) {
    counts.day = day;
    counts.boards.clear();
  }
  const std::string board = FtnAddressText(posting.board);
  auto found = counts.boards.find(board);
  if (found == counts.boards.end()) {
    while (counts.boards.size() >= DailyCounts::kBoardLimit) ForgetFewest(counts);
    found = counts.boards.emplace(board, BoardCount{}).first;
  }
  BoardCount& count = found->second;
  // A count above the cap is how an earlier version marked a board it had refused.
  if (count.capped || count.lines > dailyCap) {
    count.capped = true;
    return ModerationVerdict::kOverCap;
  }
  const int lines = static_cast<int>(std::max<size_t>(WallEntriesOf(posting).size(), 1));
  if (count.lines + lines > dailyCap) {
    count.capped = true;
    return ModerationVerdict::kCapReached;
  }
  count.lines += lines;
  return ModerationVerdict::kTake;
}

}  // namespace quilltag
