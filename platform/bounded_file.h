#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>

#include "platform/file_handle.h"

namespace quilltag {

// How much of each kind of file is taken in: far above any real file of the kind, so that a link
// to an endless device or a planted giant cannot fill the memory or hold the door up.
inline constexpr size_t kTextFileCap = 64 * 1024;    // door-file description, drop file, catalogue,
                                                     // layout, a wall file's rewrite
inline constexpr size_t kBackdropCap = 1024 * 1024;  // a theme's .ANS
inline constexpr size_t kPostingsLogCap = 64 * 1024 * 1024;  // QUILLTAG.LOG as the admin reads it

// "64 KB", "1 MB": a cap as the failure texts name it.
std::string CapText(size_t bytes);

// Opens a file that must be a regular file (a link to one is fine, unless flags hold O_NOFOLLOW),
// never waiting in open(), and reports instead of throwing: an unopened handle when the file
// cannot be opened (errno keeps the system's reason, ENOENT for a missing file) or is not a
// regular file (errno EINVAL). problem says why in words for every failure.
FileHandle TryOpenRegularFile(const std::string& path, int flags, mode_t mode,
                              std::string& problem);

// Opens a file that must be a regular file (a link to one is fine), never waiting in open(): a
// FIFO, a device, a folder or a socket is refused. flags are open()'s (O_CREAT takes mode).
// Throws DoorFailure naming the file and the system's reason or "not a regular file (...)".
FileHandle OpenRegularFile(const std::string& path, int flags = O_RDONLY, mode_t mode = 0666);

// The open file's size, after checking that it is at most cap bytes. Throws DoorFailure.
size_t CheckedSize(int fd, const std::string& path, size_t cap);

// Reads from the descriptor's position to the end of the file; more than cap bytes is a failure
// (a file that grows while it is read). Throws DoorFailure naming the file.
std::string ReadCapped(int fd, const std::string& path, size_t cap);

// The whole of a regular file of at most cap bytes. Throws DoorFailure naming the file.
std::string ReadBoundedFile(const std::string& path, size_t cap);

}  // namespace quilltag
