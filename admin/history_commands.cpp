#include "admin/history_commands.h"

#include <ctime>

#include "admin/admin_log.h"
#include "admin/wall_commands.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "store/caller_match.h"
#include "store/echo/moderation_file.h"
#include "store/hook_json.h"

namespace quilltag::admin {
namespace {

std::tm UtcOf(int64_t seconds) {
  std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  gmtime_r(&time, &utc);
  return utc;
}

std::string UtcText(int64_t seconds) {
  std::tm utc = UtcOf(seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d UTC", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return text;
}

int UtcDay(int64_t seconds) {
  std::tm utc = UtcOf(seconds);
  return (utc.tm_year + 1900) * 10000 + (utc.tm_mon + 1) * 100 + utc.tm_mday;
}

History ReadableHistory(WallStore& store) {
  HistoryReading reading = store.ReadHistory();
  if (!reading.history) throw DoorFailure(reading.problem);
  return std::move(*reading.history);
}

}  // namespace

std::string HistoryListLine(const HistoryLine& line) {
  std::string where =
      line.board ? Cp437ToUtf8(line.board->name + ", " + line.board->address) : "local";
  return UtcText(line.posted) + "\t" + where + "\t" + Cp437ToUtf8(line.sig) + "\t" +
         Cp437ToUtf8(line.text);
}

void ShowHistoryLines(WallStore& store, std::optional<int> sinceDay, std::ostream& out) {
  History history = ReadableHistory(store);
  Moderation moderation = ReadModeration(store.Folder());
  std::vector<HistoryLine> shown = ShownLines(history, moderation);
  for (size_t i = shown.size(); i-- > 0;) {
    if (sinceDay && UtcDay(shown[i].posted) < *sinceDay) continue;
    out << HistoryListLine(shown[i]) << "\n";
  }
}

void ShowRemovedLines(WallStore& store, std::ostream& out) {
  std::vector<HistoryLine> removed = RemovedLines(ReadableHistory(store));
  if (removed.empty()) {
    out << "no removed lines in the history of " << store.FileName() << "\n";
    return;
  }
  for (size_t k = 0; k < removed.size(); ++k) {
    out << (k + 1) << "\t" << HistoryListLine(removed[k]) << "\n";
  }
}

void RestoreLine(WallStore& store, Clock& clock, int k, std::ostream& out) {
  RestoredLine restored = store.Restore(k);
  const HistoryLine& line = restored.line;
  std::string what = "restored " + QuotedEntry(line.sig, line.text);
  if (!restored.otherParts.empty()) {
    what += " with the rest of the same network message (";
    for (size_t p = 0; p < restored.otherParts.size(); ++p) {
      const HistoryLine& part = restored.otherParts[p];
      what += (p == 0 ? "" : ", ") + QuotedEntry(part.sig, part.text);
    }
    what += ")";
  }
  what += " of " + UtcText(line.posted) +
          (restored.onWall ? ": back on the wall"
                           : ": older than the ten on the wall, back in the history");
  if (line.board && !line.msgid.empty()) {
    const std::string message = WrappedMessage(line);
    what += "; a network line (MSGID " + Cp437ToUtf8(message.empty() ? line.msgid : message) +
            ") taken again from now on";
  }
  LogAdminAction(clock, store.FileName() + ": " + what);
  out << store.FileName() << ": " << what << "\n";
}

bool BlockCaller(Clock& clock, const std::string& name, bool block, std::ostream& out) {
  const std::string cp437 = KeptCallerName(Utf8ToCp437(name));
  bool done = false;
  bool full = false;
  ChangeModeration(StoreFolder{}, [&](Moderation& moderation) {
    full = moderation.BlockedCallers().size() >= Moderation::kBlockLimit;
    done = block ? moderation.AddCaller(cp437) : moderation.RemoveCaller(cp437);
  });
  const std::string who = "caller \"" + Cp437ToUtf8(cp437) + "\"";
  if (!done) {
    if (block && full) {
      out << kModerationName << ": already " << Moderation::kBlockLimit
          << " callers blocked; unblock one first\n";
    } else {
      out << kModerationName << ": " << who << (block ? " was blocked already" : " is not blocked")
          << "\n";
    }
    return false;
  }
  const std::string what =
      std::string(block ? "blocked " : "unblocked ") + who + (block ? " from posting" : "");
  LogAdminAction(clock, std::string(kModerationName) + ": " + what);
  out << kModerationName << ": " << what << "\n";
  return true;
}

}  // namespace quilltag::admin
