#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag {

enum class BoundedRead { kOk, kMissing, kTooLarge, kNotRegular, kFailed };

// Reads a whole file of at most limit bytes without ever blocking: a FIFO or device planted under
// the name is refused, not opened for waiting, and a symbolic link is not followed. problem says
// why a read other than kOk failed.
BoundedRead ReadEchoFile(const std::string& path, size_t limit, std::string& content,
                         std::string& problem);

// The numbers N of the folder's N.msg files (lower-case names, as a tosser writes them), in
// ascending order. Throws DoorFailure when the folder cannot be read.
std::vector<uint32_t> ListMessageNumbers(const std::string& folder);

// The path of message N in the folder.
std::string MessagePath(const std::string& folder, uint32_t number);

// Writes the bytes as a new message after the folder's highest one (never as 1.msg, which a
// tosser keeps for itself) and returns its number. An existing file is never overwritten.
// Throws DoorFailure when it cannot be written.
uint32_t WriteNewMessage(const std::string& folder, std::string_view bytes);

}  // namespace quilltag
