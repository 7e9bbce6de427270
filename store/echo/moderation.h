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

#include "store/caller_match.h"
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
  // A removed line's MSGID: as long as a MSGID may be.
  static constexpr size_t kMsgidLimit = kMsgidBytes;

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
  // Whether the caller whose name the drop file gave as `name` is blocked, each blocked name cut
  // as the door-file description's name field cuts a name.
  bool IsCallerBlocked(std::string_view name, const CallerNameCut& cut = {}) const;
  // The first block matching the posting, or none.
  const BlockRule* MatchingBlock(const NetworkPosting& posting) const;

 private:
  struct Compared {
    std::string author;
    std::string authorShown;  // as the wall's signature shows the author
    std::string source;
    std::string sourceShown;  // cut as a message's source is
  };
  std::vector<BlockRule> blocks_;
  std::vector<Compared> compared_;  // blocks_' names as compared
  std::deque<std::string> removed_;
  std::unordered_set<std::string> removedIndex_;  // compared forms
  std::vector<std::string> callers_;
};

// Lines a board had taken on the wall today, and whether one was refused past its cap.
struct BoardCount {
  int lines = 0;
  bool capped = false;  // the cap was reached: its further lines today are not taken
  bool operator==(const BoardCount&) const = default;
};

// How many lines (wall entries) each board has had taken today, by its address, for the cap.
struct DailyCounts {
  // Boards counted in one day. Beyond them the board with the fewest lines is forgotten to make
  // room, so that a flood of made-up addresses never keeps a board below its cap off the wall.
  static constexpr size_t kBoardLimit = 256;

  int64_t day = 0;  // the board's own calendar day, as days since 1970-01-01
  std::map<std::string, BoardCount> boards;
};

enum class ModerationVerdict {
  kTake,
  kBlocked,     // a block matches its author, source or address
  kRemoved,     // the sysop removed this line before
  kCapReached,  // the first line of the day its board's cap refused
  kOverCap,     // a further line of a board past its cap
};

// The verdict on one arrival from another board, counting its wall entries against its board's
// daily cap: a posting is taken whole or not at all, and once one is refused the board's further
// lines that day are not taken either. localNow is the board's local time (seconds numbered as
// SecondsOf numbers them), whose calendar day the counts are kept for.
// Blocks are compared with the author and source as the wall shows them: the author also as its
// signature (cut to the signature's width), names without regard to case, surrounding or
// repeated blanks (a control byte and 255, the code page's blank, count as one) and colour codes
// (the pipe codes and the wall's backquote codes), so that a blocked author cannot pass by
// colouring a name, padding it past the signature's width or spacing it with another blank.
ModerationVerdict Moderate(const Moderation& moderation, int dailyCap,
                           const NetworkPosting& posting, int64_t localNow, DailyCounts& counts);

// The diagnostic line for kCapReached.
std::string CapReachedProblem(const NetworkPosting& posting, int dailyCap);

// A name as the comparison sees it.
std::string ComparableName(std::string_view name);

// A name or MSGID as the sysop's tool stores it: control bytes and tabs removed, blanks trimmed,
// cut to the limit. Empty when nothing is left.
std::string StoredName(std::string_view text, size_t limit);

}  // namespace quilltag
