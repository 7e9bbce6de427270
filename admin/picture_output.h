#pragma once

#include <string>
#include <string_view>

namespace quilltag::admin {

// Writes a picture to path without ever replacing what is not a plain file: a missing path or a
// regular file is replaced in one step; a link to a regular file replaces the file it leads to
// (the link stays); a character device or a pipe is written to as it is. A folder, a block
// device, a socket, a link to nothing and a pipe nobody reads are refused. Returns true when a
// file was written, false for a device or a pipe. Throws DoorFailure with the reason.
bool WritePicture(const std::string& path, std::string_view bytes);

}  // namespace quilltag::admin
