#include "store/echo/entry_sources.h"

#include "store/echo/echo_config.h"
#include "store/echo/echo_record.h"
#include "store/echo/network_posting.h"
#include "store/echo/wall_order.h"

namespace quilltag {

std::array<std::string, kWallEntries> EntrySources(const StoreFolder& folder,
                                                   const EchoConfig& config,
                                                   const WallEntries& entries) {
  std::array<std::string, kWallEntries> sources;
  std::string problem;  // a damaged record names no sources
  EchoRecord record = ReadEchoRecord(folder, problem);
  std::array<std::optional<TimedEntry>, kWallEntries> times = TimesOfEntries(entries, record.timed);
  for (size_t k = 0; k < kWallEntries; ++k) {
    if (!times[k]) continue;
    std::optional<FtnAddress> board = MsgidBoard(times[k]->msgid);
    if (!board || *board == config.address) continue;
    sources[k] = (times[k]->source.empty() ? "" : times[k]->source + ", ") + FtnAddressText(*board);
  }
  return sources;
}

std::string NetworkMsgid(const EchoRecord& record, const FtnAddress& own, std::string_view sig,
                         std::string_view text) {
  for (size_t t = record.timed.size(); t-- > 0;) {
    const TimedEntry& entry = record.timed[t];
    if (entry.sig != sig || entry.text != text) continue;
    // A message wrapped over several entries keys them "<MSGID>#1", "#2"...: the message is the
    // MSGID before the part's number (a serial holds no '#').
    std::string_view msgid = entry.msgid;
    size_t part = msgid.rfind('#');
    if (part != std::string_view::npos && part > msgid.rfind(' ')) msgid = msgid.substr(0, part);
    std::optional<FtnAddress> board = MsgidBoard(msgid);
    return board && *board == own ? "" : std::string(msgid);
  }
  return "";
}

}  // namespace quilltag
