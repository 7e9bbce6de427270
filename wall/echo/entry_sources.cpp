#include "wall/echo/entry_sources.h"

#include "wall/echo/echo_config.h"
#include "wall/echo/echo_record.h"
#include "wall/echo/network_posting.h"
#include "wall/echo/wall_order.h"

namespace quilltag {

std::array<std::string, kWallEntries> EntrySources(const Session& s, const WallEntries& entries) {
  std::array<std::string, kWallEntries> sources;
  std::optional<EchoConfig> config = SharedWallConfig(s);
  if (!config) return sources;
  std::string problem;  // a damaged record names no sources
  EchoRecord record = ReadEchoRecord(problem);
  std::array<std::optional<TimedEntry>, kWallEntries> times = TimesOfEntries(entries, record.timed);
  for (size_t k = 0; k < kWallEntries; ++k) {
    if (!times[k]) continue;
    std::optional<FtnAddress> board = MsgidBoard(times[k]->msgid);
    if (!board || *board == config->address) continue;
    sources[k] = (times[k]->source.empty() ? "" : times[k]->source + ", ") + FtnAddressText(*board);
  }
  return sources;
}

}  // namespace quilltag
