#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag {

// The area folder as stat gives it: a new, removed or renamed message changes the modification
// time, a folder made anew the inode.
struct AreaStamp {
  uint64_t inode = 0;
  int64_t mtimeNs = 0;
  bool operator==(const AreaStamp&) const = default;
};

// The folder's stamp. Throws DoorFailure when it cannot be looked at or is not a folder.
AreaStamp StampOf(const std::string& folder);

// Whether the folder holds N.msg (of any kind: a planted file counts, to be skipped on reading).
bool MessageExists(const std::string& folder, uint32_t number);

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

// The two steps of WriteNewMessage apart, for a message that must be written once even when the
// door is killed between them: the bytes go to a temporary file (replacing one left by a killed
// run), which is then linked to the first free number above after (never 1.msg) and kept. A
// temporary file with more than one link has been linked: its message is in the area.
// Both throw DoorFailure; a number is never taken twice and an existing file never overwritten.
void WriteMessageTemp(const std::string& temp, std::string_view bytes);
uint32_t LinkAsNewMessage(const std::string& folder, const std::string& temp, uint32_t after);

}  // namespace quilltag
