#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "store/echo/moderation.h"
#include "store/wall_record.h"

namespace quilltag {

// The history of a wall: every line that has stood on it, the caller's and the network's, with
// its posting time and whether the sysop removed it, the newest kHistoryLimit lines. It is kept
// in one small file per wall, replaced as a whole under the wall's lock; a change is written into
// it as a step ahead of the wall file, and the step counts once the wall file stands as the step
// says (see Settle), so that a kill at any moment loses or doubles no line.

inline constexpr size_t kHistoryLimit = 1000;

// The history's file name for a wall: QTHIST. and the wall number.
std::string HistoryFileName(int wallNumber);

// The board a network line was posted on.
struct HistoryBoard {
  std::string name;
  std::string address;  // its FTN address as text ("21:1/100")
};

struct HistoryLine {
  uint64_t number = 0;  // given in order and never again in the same history
  int64_t posted = 0;   // seconds since 1970 UTC
  std::string sig;      // as it stood on the wall, colour codes as typed
  std::string text;
  std::string poster;                 // a caller's name as the drop file gave it
  std::optional<HistoryBoard> board;  // a line taken from the network
  std::string author;                 // a network line's author as its message names it
  std::string msgid;                  // a line of a shared wall: the MSGID it travels by
  uint64_t removal = 0;               // 0, or when the sysop removed it: later removals higher
  int64_t removedAt = 0;              // seconds since 1970 UTC
};

// A change of the history written ahead of the wall file's change, with the wall it goes from
// and to (WallDigest).
struct HistoryStep {
  struct Mark {
    uint64_t number = 0;   // the line
    uint64_t removal = 0;  // its new removal (0: back on the wall)
    int64_t at = 0;
  };
  uint64_t before = 0;
  uint64_t after = 0;
  std::vector<HistoryLine> added;
  std::vector<Mark> marks;
  // What the sysop's hook is told of once the wall stands as the step says (posting time,
  // signature, whole text and board of each posting): whoever puts that wall in place runs it.
  std::vector<HistoryLine> hooks;
};

struct History {
  uint64_t next = 1;                // the next number to give a line or a removal
  std::vector<HistoryLine> lines;   // in the wall's order, oldest first
  std::optional<HistoryStep> step;  // written ahead of the wall file
  // As read from its file: the bytes that read as whole records (a step whose append a kill cut
  // short lies past them), and how many steps were appended since the file was last written whole.
  size_t wholeBytes = 0;
  size_t appendedSteps = 0;
};

// True when line a stands after line b on the wall: the later posting time, then (a shared wall's
// lines, timed alike on every board) the higher MSGID, then the number the history gave it, which
// follows the order the lines came to the wall in. Lines of one second on a wall of one board
// differ only in that.
bool StandsAfter(const HistoryLine& a, const HistoryLine& b);

// The network message a line is one part of, when the message's text was wrapped over several
// entries: its MSGID without the part's number ("21:1/100 2f83d693" for the parts keyed
// "...#1", "...#2"); empty for any other line.
std::string WrappedMessage(const HistoryLine& line);

// Puts a line in at its place: a line with a MSGID (a shared wall's, ordered as the wall orders
// them) by its posting time, after the lines of the same time and MSGID; another at the end.
void InsertLine(History& history, HistoryLine line);

// Applies a step's lines and marks and drops the oldest lines beyond kHistoryLimit.
void ApplyStep(History& history, const HistoryStep& step);

// What a step left by the last writer comes to, now that the wall file's digest is known.
enum class StepOutcome {
  kNone,     // there was none
  kApplied,  // the wall stands as the step says: the step counts
  kDropped,  // the wall was never replaced (a kill came between): the step never happened
};

// Settles the step with the wall as it stands: applied when the wall is the step's after, or
// when redoneTo (the wall a redo of the same change is about to put in place) is it; dropped
// otherwise. The history then holds no step.
StepOutcome Settle(History& history, uint64_t wallDigest,
                   std::optional<uint64_t> redoneTo = std::nullopt);

// The history line of each wall entry (indexes into history.lines): the newest line not removed
// with the same signature and text, each line taken once, the newest entries first; nothing for
// a blank entry or one the history does not know.
std::array<std::optional<size_t>, kWallEntries> LinesOnWall(const History& history,
                                                            const WallEntries& entries);

// True when callers never see the line: removed by the sysop, of a blocked board or author, or
// posted by a caller the sysop blocked.
bool HiddenLine(const HistoryLine& line, const Moderation& moderation,
                const CallerNameCut& cut = {});

// The lines callers may see that stood before the oldest of the wall's entries the history
// knows (every one the wall does not hold, when it knows none), newest first.
std::vector<HistoryLine> EarlierLines(const History& history, const WallEntries& entries,
                                      const Moderation& moderation, const CallerNameCut& cut = {});

// The removed lines, the latest removal first (lines removed together: the newest first).
std::vector<HistoryLine> RemovedLines(const History& history);

// The lines callers may see, newest first.
std::vector<HistoryLine> ShownLines(const History& history, const Moderation& moderation);

}  // namespace quilltag
