#pragma once

#include <array>
#include <string>
#include <string_view>

#include "store/echo/echo_config.h"
#include "store/echo/echo_record.h"
#include "store/store_folder.h"
#include "store/wall_record.h"

namespace quilltag {

// Where each entry of the shared wall came from, for the sysop's listing: "<source>, <address>"
// for an entry taken from another board, empty for this board's own postings and entries without
// a known time.
std::array<std::string, kWallEntries> EntrySources(const StoreFolder& folder,
                                                   const EchoConfig& config,
                                                   const WallEntries& entries);

// The MSGID of the network line the record times the entry by (the newest match, as the wall's
// order matches them); empty for this board's own posting or an entry the record does not know.
std::string NetworkMsgid(const EchoRecord& record, const FtnAddress& own, std::string_view sig,
                         std::string_view text);

}  // namespace quilltag
