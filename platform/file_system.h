#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quilltag {

// What a name in the file system is, as one look at it sees it.
enum class FileKind { Missing, Regular, Folder, Link, Other };

// The facts about a file that the store compares between two looks: whether it is still the same
// file (device and file number) and whether it changed (size, modification and change times).
struct FileFacts {
  FileKind kind = FileKind::Missing;
  uint64_t size = 0;
  // Nanoseconds since 1970-01-01 00:00 UTC.
  int64_t modifiedNanoseconds = 0;
  // When the file's content or its facts last changed (a rename over it, a new link count).
  int64_t changedNanoseconds = 0;
  uint64_t device = 0;
  uint64_t fileNumber = 0;

  bool SameFileAs(const FileFacts& other) const {
    return kind != FileKind::Missing && device == other.device && fileNumber == other.fileNumber;
  }
};

// Whether a look or an open goes through a symbolic link (or, on Windows, any reparse point) at
// the last step of the name, or stops at the link.
enum class Links { Follow, Refuse };

// The facts about the file at path; kind Missing when there is nothing there or it cannot be
// looked at. With Links::Refuse a link is reported as kind Link.
FileFacts LookAt(const std::string& path, Links links = Links::Follow);

// How a file is opened.
struct OpenWay {
  bool write = false;
  // Made when missing (with write).
  bool create = false;
  // Made, and refused when something is there already (with write).
  bool createNew = false;
  // Emptied when opened (with write).
  bool truncate = false;
  // Every write goes to the end of the file, even with other writers at the same time.
  bool append = false;
  // A link at the last step of the name is refused instead of followed.
  bool refuseLinks = false;
};

// An open file of the operating system, closed when it goes out of scope. Other processes may
// read, write, rename and remove the file while it is open (a reader never stands in the way of
// the replace in one step).
class OpenFile {
 public:
  OpenFile() = default;
  OpenFile(OpenFile&& other) noexcept : native_(other.Release()) {}
  OpenFile& operator=(OpenFile&& other) noexcept;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { Close(); }

  // Opens the file at path; not open when it cannot be, the system's reason in reason. A name
  // that is no regular file (a FIFO, a device, a folder) opens without waiting for a writer.
  static OpenFile Open(const std::string& path, OpenWay way, std::string* reason = nullptr);

  bool IsOpen() const { return native_ != kNone; }
  // Reads at most size bytes from the current position: how many came (0 at the end), or
  // nothing on failure.
  std::optional<size_t> Read(char* buffer, size_t size);
  // Writes all of bytes at the current position (at the end with OpenWay::append). False on
  // failure.
  bool WriteAll(std::string_view bytes);
  // Everything from the current position to the end, at most maxBytes; nothing on failure.
  std::optional<std::string> ReadRest(size_t maxBytes);
  bool SeekTo(uint64_t offset);
  bool Truncate(uint64_t size);
  // Puts what was written on the disk, with the file's size.
  bool Flush();
  // The facts about the open file itself, whatever its name now leads to.
  FileFacts Facts() const;
  void Close();

  // The system's own handle (a descriptor on Linux, a HANDLE on Windows), for the platform's
  // own use (locks).
  intptr_t Native() const { return native_; }
  intptr_t Release() {
    intptr_t native = native_;
    native_ = kNone;
    return native;
  }

 private:
  static constexpr intptr_t kNone = -1;
  explicit OpenFile(intptr_t native) : native_(native) {}
  intptr_t native_ = kNone;
};

// The names in a folder (without "." and ".."), in no particular order; nothing when the folder
// cannot be read.
std::optional<std::vector<std::string>> ListFolder(const std::string& folder);

// Makes a folder; true when it was made or was there already as a folder.
bool MakeFolder(const std::string& path);

// Removes a file (not a folder); true when it was removed or was not there.
bool RemoveFile(const std::string& path);

// Gives the file at from the name to, in one step, replacing what was there; the rename itself
// is put on the disk before it returns where the system allows it. False on failure, the
// system's reason in reason.
bool RenameOver(const std::string& from, const std::string& to, std::string* reason = nullptr);

// Replaces the file at path with content in one step: the content goes to tempPath in the same
// folder, is flushed and renamed over path, so a reader (or a crash at any moment) finds the old
// content or the new, never a mixture. tempPath must be a name no other process writes at the
// same time. On failure path is left as it was, tempPath is removed and the reason is in reason.
bool ReplaceWithContent(const std::string& path, const std::string& tempPath,
                        std::string_view content, std::string* reason = nullptr);

// The characters that end a folder's name in a path: "/" on Linux, "/" and "\\" on Windows.
extern const char* const kFolderSeparators;

// The folder part of path ("." for a bare name).
std::string FolderOf(const std::string& path);

// Puts the folder's own changes (names made, renamed or removed in it) on the disk. True where the
// system has no such step of its own (Windows: a rename's write-through covers it).
bool FlushFolder(const std::string& folder);

}  // namespace quilltag
