#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "store/echo/ftn_address.h"
#include "store/echo/network_posting.h"

namespace quilltag {

// Lines a day the shared wall takes from one board when QTECHO.CFG sets no DAILYCAP.
inline constexpr int kDefaultDailyCap = 20;

// A block the sysop set: lines matching every field given are never taken. An author is always
// blocked at a source or an address, since names are only unique within one board.
struct BlockRule {
  std::string author;                 // empty: any author
  std::string source;                 // the board's name; empty: any
  std::optional<FtnAddress> address;  // the board's address; none: any

  bool IsValid() const;
  // The same block: names compared as Moderate compares them.
  bool SameAs(const BlockRule& other) const;
  // "author "Rita" at source "Rita's BBS"", for the sysop's tool and its log.
  std::string Describe() const;
};

// Everything the sysop decided about the network's lines (QTBLOCK.CFG). Changed only through its
// functions, which keep the names in their compared form beside them.
class Moderation {
 public:
  static constexpr size_t kBlockLimit = 1000;
  static constexpr size_t kRemovedLimit = 4096;
  static constexpr size_t kNameLimit = 80;

  const std::vector<BlockRule>& Blocks() const { return blocks_; }
  // MSGIDs of network lines the sysop removed from the wall, oldest first.
  const std::deque<std::string>& Removed() const { return removed_; }

  // False when the same block is already there or the limit is reached.
  bool AddBlock(const BlockRule& rule);
  // False when there is no such block.
  bool RemoveBlock(const BlockRule& rule);
  // Remembers a removed line's MSGID (once), forgetting the oldest beyond kRemovedLimit.
  void AddRemoved(std::string_view msgid);
  bool IsRemoved(std::string_view msgid) const;
  // A restored line's MSGID is taken again; false when it was not remembered.
  bool ForgetRemoved(std::string_view msgid);

  // Callers of this board who may read the wall but not post (named as the drop file names
  // them; case and blanks around a name do not count). False when already there, the name is
  // empty or the limit is reached; RemoveCaller false when there was no such block.
  const std::vector<std::string>& BlockedCallers() const { return callers_; }
  bool AddCaller(std::string_view name);
  bool RemoveCaller(std::string_view name);
  bool IsCallerBlocked(std::string_view name) const;
  // The first block matching the posting, or none.
  const BlockRule* MatchingBlock(const NetworkPosting& posting) const;

 private:
  struct Compared {
    std::string author;
    std::string source;
  };
  std::vector<BlockRule> blocks_;
  std::vector<Compared> compared_;  // blocks_' names as compared
  std::deque<std::string> removed_;
  std::unordered_set<std::string> removedIndex_;  // compared forms
  std::vector<std::string> callers_;
};

// How many lines each board has sent today (by its address), for the daily cap.
struct DailyCounts {
  // Boards counted in one day; lines from further boards that day are not taken.
  static constexpr size_t kBoardLimit = 256;

  int64_t day = 0;  // days since the epoch of the clock the counts were kept by
  std::map<std::string, int> lines;
};

enum class ModerationVerdict {
  kTake,
  kBlocked,     // a block matches its author, source or address
  kRemoved,     // the sysop removed this line before
  kCapReached,  // the first line of the day past its board's cap
  kOverCap,     // a further line past the cap
};

// The verdict on one arrival from another board, counting it against its board's daily cap
// (days taken from now, in seconds). Names are compared without regard to case, surrounding or
// repeated blanks (a control byte counts as one), and colour codes (|00-|23 and the wall's
// backquote codes), so that a blocked author cannot pass by colouring a name.
ModerationVerdict Moderate(const Moderation& moderation, int dailyCap,
                           const NetworkPosting& posting, int64_t now, DailyCounts& counts);

// The diagnostic line for kCapReached.
std::string CapReachedProblem(const NetworkPosting& posting, int dailyCap);

// A name as the comparison sees it.
std::string ComparableName(std::string_view name);

// A name or MSGID as the sysop's tool stores it: control bytes and tabs removed, blanks trimmed,
// cut to the limit. Empty when nothing is left.
std::string StoredName(std::string_view text, size_t limit);

}  // namespace quilltag
