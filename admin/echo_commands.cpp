#include "admin/echo_commands.h"

#include <cstdio>

#include "admin/tool_wall.h"
#include "platform/failure.h"
#include "platform/log_text.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_import.h"

namespace quilltag::admin {
namespace {

[[noreturn]] void NotConfigured() {
  throw DoorFailure(std::string("no ") + kEchoConfigName +
                    " in this folder: the wall is not shared over echomail");
}

// A MSGID's serial as MSGIDs carry it: eight hexadecimal digits.
std::string SerialText(uint32_t serial) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", serial);
  return text;
}

}  // namespace

void ShowEchoArea(std::ostream& out) {
  EchoAreaState state = LookAtEchoArea(StoreFolder{});
  if (!state.configured) NotConfigured();
  // Values from files, written raw: cleaned so that none acts as a control on the terminal.
  out << "area      " << CleanLogText(state.area) << "\n"
      << "address   " << state.address << "\n"
      << "origin    " << CleanLogText(state.origin) << "\n"
      << "wall      Wall." << state.wall << "\n"
      << "messages  " << state.messages << " in the area, " << state.unread
      << " not yet read by the door\n"
      << "read up   to " << state.scannedUpTo << ".msg\n"
      << "MSGIDs    " << state.seen << " remembered\n"
      << "serial    " << SerialText(state.lastSerial) << " last used\n"
      << "skipped   " << state.counts.skippedOwn << " own, " << state.counts.skippedBlocked
      << " blocked, " << state.counts.skippedCapped << " past the daily cap, "
      << state.counts.skippedMalformed << " malformed\n"
      << "export    " << state.pending << " postings waiting to be written to the area\n";
  if (!state.recordProblem.empty())
    out << "record    " << CleanLogText(state.recordProblem) << "\n";
}

void TakeEchoArea(Clock& clock, std::ostream& out) {
  std::optional<EchoConfig> config = ReadEchoConfig(StoreFolder{});
  if (!config) NotConfigured();
  ToolWall wall(clock, config->wall);
  NetworkTake take = wall.store.TakeNetworkPostings();
  out << wall.store.FileName() << ": "
      << (take.changed ? "new postings taken in" : "no new postings");
  if (take.late > 0) {
    out << "; " << take.late << (take.late == 1 ? " line" : " lines")
        << " older than the wall kept in the history";
  }
  out << "\n";
}

}  // namespace quilltag::admin
