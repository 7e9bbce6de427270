#include "store/history.h"

#include <algorithm>
#include <unordered_map>

#include "platform/numeric.h"
#include "store/echo/ftn_address.h"
#include "store/echo/network_posting.h"

namespace quilltag {
bool StandsAfter(const HistoryLine& a, const HistoryLine& b) {
  if (a.posted != b.posted) return a.posted > b.posted;
  if (a.msgid != b.msgid) return a.msgid > b.msgid;
  return a.number > b.number;
}

std::string HistoryFileName(int wallNumber) {
  return "QTHIST." + TrimmedNumberText(wallNumber);
}

std::string WrappedMessage(const HistoryLine& line) {
  if (!line.board) return "";
  // A serial holds no '#': one after the MSGID's last blank is the part's number.
  size_t part = line.msgid.rfind('#');
  if (part == std::string::npos || part < line.msgid.rfind(' ') + 1 || part == 0) return "";
  return line.msgid.substr(0, part);
}

void InsertLine(History& history, HistoryLine line) {
  std::vector<HistoryLine>& lines = history.lines;
  size_t at = lines.size();
  if (!line.msgid.empty()) {
    while (at > 0 && StandsAfter(lines[at - 1], line)) --at;
  }
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
}

void ApplyStep(History& history, const HistoryStep& step) {
  for (const HistoryLine& line : step.added) InsertLine(history, line);
  if (!step.marks.empty()) {
    std::unordered_map<uint64_t, const HistoryStep::Mark*> marks;
    for (const HistoryStep::Mark& mark : step.marks) marks[mark.number] = &mark;
    for (HistoryLine& line : history.lines) {
      auto found = marks.find(line.number);
      if (found == marks.end()) continue;
      line.removal = found->second->removal;
      line.removedAt = found->second->removal == 0 ? 0 : found->second->at;
    }
  }
  if (history.lines.size() > kHistoryLimit) {
    history.lines.erase(history.lines.begin(),
                        history.lines.end() - static_cast<std::ptrdiff_t>(kHistoryLimit));
  }
}

StepOutcome Settle(History& history, uint64_t wallDigest, std::optional<uint64_t> redoneTo) {
  if (!history.step) return StepOutcome::kNone;
  HistoryStep step = std::move(*history.step);
  history.step.reset();
  if (wallDigest != step.after && redoneTo != step.after) return StepOutcome::kDropped;
  ApplyStep(history, step);
  return StepOutcome::kApplied;
}

std::array<std::optional<size_t>, kWallEntries> LinesOnWall(const History& history,
                                                            const WallEntries& entries) {
  std::array<std::optional<size_t>, kWallEntries> found;
  std::vector<bool> used(history.lines.size(), false);
  for (size_t k = kWallEntries; k-- > 0;) {
    for (size_t i = history.lines.size(); i-- > 0;) {
      const HistoryLine& line = history.lines[i];
      if (used[i] || line.removal != 0 || line.sig != entries.sig[k] ||
          line.text != entries.text[k]) {
        continue;
      }
      used[i] = true;
      found[k] = i;
      break;
    }
  }
  return found;
}

bool HiddenLine(const HistoryLine& line, const Moderation& moderation, const CallerNameCut& cut) {
  if (line.removal != 0) return true;
  if (!line.board) return moderation.IsCallerBlocked(line.poster, cut);
  NetworkPosting posting;
  posting.msgid = line.msgid;
  posting.author = line.author.empty() ? line.sig : line.author;
  posting.source = line.board->name;
  posting.sig = line.sig;
  posting.text = line.text;
  posting.time = line.posted;
  if (std::optional<FtnAddress> address = ParseFtnAddress(line.board->address)) {
    posting.board = *address;
  } else {
    // A board whose address cannot be read is only matched by its name.
    posting.board = FtnAddress{};
  }
  return moderation.MatchingBlock(posting) != nullptr;
}

std::vector<HistoryLine> EarlierLines(const History& history, const WallEntries& entries,
                                      const Moderation& moderation, const CallerNameCut& cut) {
  std::array<std::optional<size_t>, kWallEntries> onWall = LinesOnWall(history, entries);
  std::vector<bool> standing(history.lines.size(), false);
  size_t oldest = history.lines.size();
  for (const std::optional<size_t>& index : onWall) {
    if (!index) continue;
    standing[*index] = true;
    oldest = std::min(oldest, *index);
  }
  std::vector<HistoryLine> earlier;
  for (size_t i = oldest; i-- > 0;) {
    const HistoryLine& line = history.lines[i];
    if (!standing[i] && !HiddenLine(line, moderation, cut)) earlier.push_back(line);
  }
  return earlier;
}

std::vector<HistoryLine> RemovedLines(const History& history) {
  std::vector<HistoryLine> removed;
  for (const HistoryLine& line : history.lines) {
    if (line.removal != 0) removed.push_back(line);
  }
  // The history is in the wall's order, so among lines removed together the later one stands
  // after the earlier.
  std::stable_sort(removed.begin(), removed.end(), [](const HistoryLine& a, const HistoryLine& b) {
    return a.removal > b.removal;
  });
  std::vector<HistoryLine> ordered;
  for (size_t i = 0; i < removed.size();) {
    size_t end = i;
    while (end < removed.size() && removed[end].removal == removed[i].removal) ++end;
    for (size_t j = end; j-- > i;) ordered.push_back(std::move(removed[j]));
    i = end;
  }
  return ordered;
}

std::vector<HistoryLine> ShownLines(const History& history, const Moderation& moderation) {
  std::vector<HistoryLine> shown;
  for (size_t i = history.lines.size(); i-- > 0;) {
    if (!HiddenLine(history.lines[i], moderation)) shown.push_back(history.lines[i]);
  }
  return shown;
}

}  // namespace quilltag
