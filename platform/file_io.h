#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/bounded_file.h"
#include "platform/file_handle.h"

namespace quilltag {

// A failed step on a file: throws DoorFailure naming the step, the file and the system's reason.
[[noreturn]] void ThrowFileFailure(std::string_view step, std::string_view path);

// Reads from the descriptor's current position to the end of the file (at most maxBytes). A
// failure names the file at path.
std::string ReadToEnd(int fd, size_t maxBytes = static_cast<size_t>(-1),
                      std::string_view path = "a file");

// Writes all bytes. A write past the file-size limit fails with EFBIG instead of killing the
// process with SIGXFSZ. Throws DoorFailure on failure.
void WriteAll(int fd, std::string_view bytes, std::string_view path);

// The whole content of a regular file of at most cap bytes, or false when it cannot be opened or
// read, is no regular file or is larger.
bool ReadWholeFile(const std::string& path, std::string& content, size_t cap = kTextFileCap);

// The file a name leads to through symbolic links (a link to a wall shared by two folders), or the
// name itself when it leads to nothing yet; replacing what this returns writes through the link.
std::string FileBehind(const std::string& path);

// The folder and the name of the file a symbolic link at path leads to (through every link on
// the way; a link to a file not made yet names it in its folder); nothing when path is no
// symbolic link or its folder cannot be found.
struct LinkedFile {
  std::string folder;
  std::string name;
};
std::optional<LinkedFile> FileBehindLink(const std::string& path);

// A file just made at path takes the folder's owner and group where the process may give a file
// away (as root), so that a file the sysop's tool makes at a root shell stays writable by the user
// the door runs as. Throws DoorFailure when root cannot give it.
void GiveFolderOwner(int fd, const std::string& path);

// Replaces the file at path with the content in one step: the content goes to tempPath in the
// same folder, is flushed to the disk and renamed over path, so a reader (or a crash at any
// moment) finds the old content or the new, never a mixture. The new file gets exactly the given
// mode, or without one the mode of the file it replaces (when new, the usual 0666 less the umask),
// and the owner and group of the file it replaces (when new, the folder's) where the process may
// give them (as root). tempPath must be a name no other process
// writes at the same time. On failure path is left as it was and DoorFailure is thrown.
// With lockedNew, the new file is locked (flock, exclusive) before it takes the name and is handed
// back open through lockedNew: no other process can lock the new file before its holder lets go.
void ReplaceFile(const std::string& path, const std::string& tempPath, std::string_view content,
                 std::optional<mode_t> mode = std::nullopt, FileHandle* lockedNew = nullptr);

// The same for a file written as a step ahead of another file's replace in the same folder (a
// note that a later step of the same change settles): its content is flushed, but its folder is
// not: the rename reaches the disk with the folder flush of the replace that follows it, which
// keeps them in order (the journal commits a folder's changes in the order they were made).
void ReplaceFileAhead(const std::string& path, const std::string& tempPath,
                      std::string_view content);

// Appends to the existing regular file at path after its first keptBytes (anything past them, an
// append a kill cut short, is cut off first) and flushes it to the disk. No folder flush: the file
// keeps its name. Throws DoorFailure, also when the file is missing.
void AppendAfter(const std::string& path, size_t keptBytes, std::string_view bytes);

}  // namespace quilltag
