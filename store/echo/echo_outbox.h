#pragma once

#include <cstdint>
#include <string>

#include "store/echo/echo_config.h"
#include "store/echo/echo_problem.h"
#include "store/echo/echo_record.h"

namespace quilltag {

class WallStore;

// Writes the record's pending postings to the area as messages, each once, under the wall's lock:
// postings without a MSGID get one first, and the record holding it is written before any
// message; each message goes to a temporary file named for its MSGID and is linked to a free
// number; the record without the written postings is written next, and only then are the
// temporary files removed, so a kill anywhere leaves either the posting pending with no message,
// or a temporary file with two links that says the message is in the area. now is the board's
// time in seconds, for new serials. Returns false with a problem added when the area refused a
// message: the rest stay pending. Throws DoorFailure only when the record cannot be written.
bool WritePendingExports(WallStore& store, const EchoConfig& config, EchoRecord& record,
                         int64_t now, std::vector<EchoProblem>& problems);

// Gives the posting its MSGID: the board's address and a serial never used before (found again in
// the area first when the record lost it). False, with a problem added, when the area cannot be
// read for that; the posting then gets its MSGID when it is written.
bool GiveMsgid(const EchoConfig& config, EchoRecord& record, int64_t now, PendingExport& posting,
               std::vector<EchoProblem>& problems);

// An own serial further ahead of the clock than this is not believed: it may be a squatter's.
inline constexpr int64_t kOwnSerialAhead = 24 * 60 * 60;

// The serial of a MSGID of the board; false when the MSGID is not the board's.
bool OwnSerial(const std::string& msgid, const FtnAddress& board, uint32_t& serial);

// After QTECHO.DAT was lost: the last serial becomes the highest one of the board's own messages
// among the area's newest, so no serial is used twice. Area faults are left to the caller.
void RecoverSerial(const EchoConfig& config, EchoRecord& record, int64_t now);

}  // namespace quilltag
