#include "store/wall_store.h"

#include <unistd.h>

#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/numeric.h"
#include "store/echo/echo_export.h"
#include "store/echo/echo_import.h"
#include "store/echo/echo_record.h"
#include "store/echo/entry_sources.h"
#include "store/echo/moderation_file.h"
#include "store/echo/wall_order.h"
#include "store/echo/wall_redo.h"
#include "store/flood_record.h"
#include "store/wall_file.h"
#include "store/wall_log.h"

namespace quilltag {

WallStore::WallStore(StoreFolder folder, int wallNumber, Clock& clock, StoreReport& report)
    : folder_(std::move(folder)),
      wallNumber_(wallNumber),
      fileName_("Wall." + TrimmedNumberText(wallNumber)),
      clock_(clock),
      report_(report) {}

WallEntries WallStore::Load() {
  // A step a kill cut short is finished first, under the lock every writer takes.
  if (::access(Path(LogNoteName(wallNumber_)).c_str(), F_OK) == 0) {
    return ChangeIf([](WallEntries&) { return false; });
  }
  return ReadWallFile(Path(fileName_), lockWait_);
}

WallEntries WallStore::ChangeIf(const std::function<bool(WallEntries&)>& change,
                                const std::function<void()>& whileLocked) {
  const std::string notePath = Path(LogNoteName(wallNumber_));
  noted_ = false;
  RewriteSteps steps;
  steps.first = [&](std::string_view wallBytes) {
    if (::access(notePath.c_str(), F_OK) != 0) return;
    FinishLogNote(notePath, Path(kPostingsLogName), WallFileDigest(wallBytes),
                  ReadEchoLook(folder_).redoAfter, lockWait_);
  };
  steps.beforeReplace = [&](std::string_view oldBytes, std::string_view newBytes) {
    if (queuedLog_.empty() || noted_) return;
    WriteLogNote(notePath, WallFileDigest(oldBytes), WallFileDigest(newBytes), queuedLog_);
    noted_ = true;
  };
  try {
    WallEntries stands = RewriteWallFileIf(
        Path(fileName_), lockWait_, change,
        [&] {
          if (whileLocked) whileLocked();
          if (!queuedLog_.empty()) {
            AppendLogLines(Path(kPostingsLogName), queuedLog_, lockWait_);
            queuedLog_.clear();
          }
          if (noted_ && ::unlink(notePath.c_str()) != 0) ThrowFileFailure("remove", notePath);
        },
        steps);
    queuedLog_.clear();
    return stands;
  } catch (...) {
    queuedLog_.clear();
    throw;
  }
}

void WallStore::NoteQueuedLog(const WallEntries& before, const WallEntries& after) {
  if (queuedLog_.empty()) return;
  WriteLogNote(Path(LogNoteName(wallNumber_)), WallDigest(before), WallDigest(after), queuedLog_);
  noted_ = true;
}

void WallStore::QueueLog(std::string_view who, std::string_view signature, std::string_view text) {
  if (logging_) queuedLog_ += PostingLogLines(clock_, wallNumber_, who, signature, text);
}

int64_t WallStore::SecondsBeforePosting(std::string_view poster, int floodMinutes) {
  if (floodMinutes <= 0) return 0;
  return quilltag::SecondsBeforePosting(Path(FloodRecordName(wallNumber_)), poster,
                                        static_cast<int64_t>(clock_.EpochSeconds()), floodMinutes);
}

PostResult WallStore::Post(const CallerPosting& posting) {
  // The flood limit is asked again under the lock, where no other node can post in between.
  struct TooSoon {
    int64_t waitSeconds;
  };
  auto checkFirst = [&] {
    if (int64_t wait = SecondsBeforePosting(posting.poster, posting.floodMinutes); wait > 0) {
      throw TooSoon{wait};
    }
  };
  auto whileLocked = [&] {
    if (posting.floodMinutes > 0) {
      RecordPosting(Path(FloodRecordName(wallNumber_)), posting.poster,
                    static_cast<int64_t>(clock_.EpochSeconds()), posting.floodMinutes);
    }
  };
  PostResult result;
  try {
    QueueLog(LoggedCallerName(posting.poster), posting.signature, posting.text);
    std::optional<WallEntries> shared =
        PostToSharedWall(*this, posting.signature, posting.text, whileLocked, checkFirst);
    if (shared) {
      result.entries = std::move(*shared);
    } else {
      result.entries = ChangeIf(
          [&](WallEntries& entries) {
            checkFirst();
            ShiftIn(entries, posting.signature, posting.text);
            return true;
          },
          whileLocked);
    }
  } catch (const TooSoon& refused) {
    queuedLog_.clear();
    result.waitSeconds = refused.waitSeconds;
    return result;
  }
  result.posted = true;
  return result;
}

NetworkTake WallStore::TakeNetworkPostings() {
  return quilltag::TakeNetworkPostings(*this);
}

std::optional<EchoConfig> WallStore::SharedConfig() const {
  return SharedWallConfig(folder_, wallNumber_);
}

std::array<std::string, kWallEntries> WallStore::EntrySources(const WallEntries& entries) const {
  std::optional<EchoConfig> config = SharedConfig();
  if (!config) return {};
  return quilltag::EntrySources(folder_, *config, entries);
}

void WallStore::ChangeModeration(const std::function<void(Moderation&)>& change) {
  quilltag::ChangeModeration(folder_, change, lockWait_);
}

RemovedEntry WallStore::Remove(int k) {
  RemovedEntry removed;
  size_t index = static_cast<size_t>(k - 1);
  // A broken echomail set-up does not keep the sysop from tidying the wall.
  std::optional<EchoConfig> shared;
  try {
    shared = SharedConfig();
  } catch (const DoorFailure&) {
  }
  ChangeIf(
      [&](WallEntries& entries) {
        removed = {entries.sig[index], entries.text[index], ""};
        if (shared) {
          try {
            std::string problem;  // a damaged record knows no MSGID
            removed.msgid = NetworkMsgid(ReadEchoRecord(folder_, problem), shared->address,
                                         removed.sig, removed.text);
          } catch (const DoorFailure&) {
          }
        }
        for (size_t j = index; j > 0; --j) {
          entries.sig[j] = std::move(entries.sig[j - 1]);
          entries.text[j] = std::move(entries.text[j - 1]);
        }
        entries.sig[0].clear();
        entries.text[0].clear();
        return true;
      },
      [&] {
        if (removed.msgid.empty()) return;
        ChangeModeration([&](Moderation& moderation) { moderation.AddRemoved(removed.msgid); });
      });
  return removed;
}

int WallStore::Clear() {
  int cleared = 0;
  ChangeIf([&](WallEntries& entries) {
    for (size_t k = 0; k < kWallEntries; ++k) {
      if (!IsBlankEntry(entries.sig[k], entries.text[k])) ++cleared;
      entries.sig[k].clear();
      entries.text[k].clear();
    }
    return true;
  });
  return cleared;
}

void WallStore::LogPosting(std::string_view who, std::string_view signature,
                           std::string_view text) {
  AppendPostingLog(Path(kPostingsLogName), clock_, wallNumber_, who, signature, text, lockWait_);
}

bool IsBlankEntry(std::string_view sig, std::string_view text) {
  auto blank = [](std::string_view field) {
    return field.find_first_not_of(std::string_view(" \0", 2)) == std::string_view::npos;
  };
  return blank(sig) && blank(text);
}

}  // namespace quilltag
