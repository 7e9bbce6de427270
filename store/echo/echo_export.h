#pragma once

#include <functional>
#include <optional>
#include <string_view>

#include "platform/clock.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_record.h"
#include "store/echo/stored_message.h"
#include "store/wall_record.h"

namespace quilltag {

class WallStore;

// The clock's date and time of day. Throws DoorFailure when the clock's texts cannot be
// read as a date and a time.
CivilTime BoardTime(Clock& clock);

// The board's clock as the echo needs it: the local date and time written on a message, the same
// moment in seconds since 1970 UTC (which orders the wall) and the local clock's offset from UTC.
struct BoardClock {
  CivilTime local;
  int64_t utc = 0;
  int offsetMinutes = 0;
};
BoardClock ReadBoardClock(Clock& clock);

// The message a posting of this board leaves as, with its MSGID already given; version is the
// program's name and version for its PID and tear line.
std::string ComposeExportMessage(Clock& clock, const std::string& version, const EchoConfig& config,
                                 const PendingExport& posting);

// Posts on a wall shared over echomail: under the wall's exclusive lock the entry goes in by its
// posting time like any network posting and is kept for export in QTECHO.DAT, whileLocked runs
// (the log), and the postings kept are written to the echo area as oneliner messages for the tosser
// to export. The mail side never fails the posting: an area that refuses the message, or a
// configuration that cannot be read, is one line in the diagnostic log and the posting waits in
// QTECHO.DAT for the next take-in. Returns the wall as it stands, or nothing, having done
// nothing, when the store's wall is not shared. checkFirst runs under the lock before anything is
// read or written; when it throws, nothing is written.
std::optional<WallEntries> PostToSharedWall(WallStore& store, std::string_view signature,
                                            std::string_view text,
                                            const std::function<void()>& whileLocked,
                                            const std::function<void()>& checkFirst = {});

}  // namespace quilltag
