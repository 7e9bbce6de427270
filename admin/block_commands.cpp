/*
 * Turns the block and unblock options into a BlockRule, and adds, removes or lists rules in the
 * moderation file of the current folder. AddBlock and RemoveBlock change the file through
 * ChangeModeration, then report to out and record each actual change with LogAdminAction. A
 * request that changes nothing is reported but not logged. ShowBlocks only reads.
 */
#include "admin/block_commands.h"

#include "admin/admin_log.h"
#include "platform/cp437.h"
#include "store/echo/moderation_file.h"

namespace quilltag::admin {
namespace {

// A name as typed, in code page 437, without control bytes; nothing when nothing is left.
std::optional<std::string> Name(const std::optional<std::string>& typed) {
  // An option not given becomes an empty string. One given that StoredName reduces to nothing
  // becomes nullopt, so --author '' is refused instead of being taken as absent.
  if (!typed) return std::string();
  std::string name = StoredName(Utf8ToCp437(*typed), Moderation::kNameLimit);
  if (name.empty()) return std::nullopt;
  return name;
}

}  // namespace

std::optional<BlockRule> BlockFromRequest(const BlockRequest& request, std::string& problem) {
  BlockRule rule;
  std::optional<std::string> author = Name(request.author);
  std::optional<std::string> source = Name(request.source);
  if (!author || !source) {
    problem = "an empty name blocks nothing";
    return std::nullopt;
  }
  rule.author = *author;
  rule.source = *source;
  // The address is parsed only when given. A text that ParseFtnAddress rejects is reported
  // together with an example of the expected form.
  if (request.address) {
    rule.address = ParseFtnAddress(*request.address);
    if (!rule.address) {
      problem = "'" + *request.address + "' is not an FTN address like 2:1/1";
      return std::nullopt;
    }
  }
  // IsValid judges the whole rule. The hint depends on whether an author was given, since an
  // author has to be tied to a board.
  if (!rule.IsValid()) {
    problem = request.author
                  ? "an author is blocked at a board: add --source NAME or --address ADDR"
                  : "give --source NAME, --address ADDR, or an --author at one of them";
    return std::nullopt;
  }
  return rule;
}

bool AddBlock(Clock& clock, const BlockRule& rule, std::ostream& out) {
  bool added = false;
  bool full = false;
  ChangeModeration(StoreFolder{}, [&](Moderation& moderation) {
    // full is measured before AddBlock, inside the same change, so it tells a full list apart from
    // a rule that was already there.
    full = moderation.Blocks().size() >= Moderation::kBlockLimit;
    added = moderation.AddBlock(rule);
  });
  const std::string what = Cp437ToUtf8(rule.Describe());
  if (!added) {
    out << kModerationName << ": "
        << (full ? "already " + std::to_string(Moderation::kBlockLimit) +
                       " blocks; unblock one first"
                 : what + " was blocked already")
        << "\n";
    // A duplicate rule still succeeds; only a full list gives false, which Block turns into exit
    // status 1.
    return !full;
  }
  LogAdminAction(clock, std::string(kModerationName) + ": blocked " + what);
  out << kModerationName << ": blocked " << what << "\n";
  return true;
}

bool RemoveBlock(Clock& clock, const BlockRule& rule, std::ostream& out) {
  bool removed = false;
  ChangeModeration(StoreFolder{},
                   [&](Moderation& moderation) { removed = moderation.RemoveBlock(rule); });
  const std::string what = Cp437ToUtf8(rule.Describe());
  if (!removed) {
    out << kModerationName << ": " << what << " is not blocked\n";
    return false;
  }
  LogAdminAction(clock, std::string(kModerationName) + ": unblocked " + what);
  out << kModerationName << ": unblocked " << what << "\n";
  return true;
}

void ShowBlocks(std::ostream& out) {
  Moderation moderation = ReadModeration(StoreFolder{});
  // The count of remembered removed network lines prints even when there are no blocks.
  if (moderation.Blocks().empty() && moderation.BlockedCallers().empty()) out << "no blocks\n";
  for (const BlockRule& rule : moderation.Blocks()) {
    out << "blocked  " << Cp437ToUtf8(rule.Describe()) << "\n";
  }
  for (const std::string& caller : moderation.BlockedCallers()) {
    out << "blocked  caller \"" << Cp437ToUtf8(caller) << "\" from posting\n";
  }
  out << "removed network lines remembered: " << moderation.Removed().size() << "\n";
}

}  // namespace quilltag::admin
