#include "store/echo/wall_order.h"

#include <algorithm>
#include <optional>

namespace quilltag {
namespace {

struct Item {
  std::optional<TimedEntry> timed;
  std::string sig;
  std::string text;
  int arrival = -1;  // index into the arrivals, or -1 for an entry already on the wall
};

bool Older(const Item& a, const Item& b) {
  if (!a.timed || !b.timed) return !a.timed && b.timed;
  if (a.timed->time != b.timed->time) return a.timed->time < b.timed->time;
  return a.timed->msgid < b.timed->msgid;
}

}  // namespace

std::array<std::optional<TimedEntry>, kWallEntries> TimesOfEntries(
    const WallEntries& entries, const std::vector<TimedEntry>& timed) {
  std::array<std::optional<TimedEntry>, kWallEntries> times;
  std::vector<bool> used(timed.size(), false);
  for (size_t k = 0; k < kWallEntries; ++k) {
    // The newest matching record first: the same line may have been posted twice.
    for (size_t t = timed.size(); t-- > 0;) {
      if (!used[t] && timed[t].sig == entries.sig[k] && timed[t].text == entries.text[k]) {
        used[t] = true;
        times[k] = timed[t];
        break;
      }
    }
  }
  return times;
}

std::vector<bool> MergeIntoWall(WallEntries& entries, std::vector<TimedEntry>& timed,
                                const std::vector<TimedEntry>& arrivals) {
  std::vector<Item> items;
  std::array<std::optional<TimedEntry>, kWallEntries> times = TimesOfEntries(entries, timed);
  for (size_t k = 0; k < kWallEntries; ++k) {
    items.push_back(Item{std::move(times[k]), entries.sig[k], entries.text[k], -1});
  }
  for (size_t a = 0; a < arrivals.size(); ++a) {
    items.push_back(Item{arrivals[a], arrivals[a].sig, arrivals[a].text, static_cast<int>(a)});
  }
  std::stable_sort(items.begin(), items.end(), Older);
  items.erase(items.begin(), items.end() - kWallEntries);

  std::vector<bool> onWall(arrivals.size(), false);
  timed.clear();
  for (size_t k = 0; k < kWallEntries; ++k) {
    entries.sig[k] = items[k].sig;
    entries.text[k] = items[k].text;
    if (items[k].timed) timed.push_back(*items[k].timed);
    if (items[k].arrival >= 0) onWall[items[k].arrival] = true;
  }
  return onWall;
}

std::vector<bool> MergePostingsIntoWall(WallEntries& entries, std::vector<TimedEntry>& timed,
                                        const std::vector<NetworkPosting>& postings) {
  std::vector<TimedEntry> arrivals;
  std::vector<size_t> postingOf;
  for (size_t k = 0; k < postings.size(); ++k) {
    for (TimedEntry& entry : WallEntriesOf(postings[k])) {
      arrivals.push_back(std::move(entry));
      postingOf.push_back(k);
    }
  }
  std::vector<bool> entryOnWall = MergeIntoWall(entries, timed, arrivals);
  std::vector<bool> onWall(postings.size(), false);
  for (size_t a = 0; a < arrivals.size(); ++a) {
    if (entryOnWall[a]) onWall[postingOf[a]] = true;
  }
  return onWall;
}

void TimeRecordInUtc(EchoRecord& record, int localOffsetMinutes) {
  if (record.timesInUtc) return;
  for (TimedEntry& entry : record.timed) entry.time -= int64_t{localOffsetMinutes} * 60;
  record.timesInUtc = true;
}

}  // namespace quilltag
