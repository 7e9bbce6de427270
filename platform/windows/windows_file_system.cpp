/*
 * Implements the door's file operations with the wide Windows calls, converting every UTF-8 path
 * with WideText. OpenFile wraps a native handle stored as an integer. Facts and LookAt describe a
 * file through one helper that reads an open handle and turns its times into nanoseconds since
 * 1970. RenameOver first tries an ordinary replacing move; when another process holds the target
 * open, it repeats the move through the handle-based rename on the full target path. Failures
 * report the system's message through an optional reason string.
 */
#include <windows.h>

#include <algorithm>
#include <vector>

#include "platform/file_system.h"
#include "platform/windows/wide_text.h"

namespace quilltag {

const char* const kFolderSeparators = "/\\";

namespace {

// Ticks of 100 ns between 1601-01-01 (the Windows file times' start) and 1970-01-01.
constexpr int64_t kEpochShift = 11644473600LL * 10000000LL;

void Say(std::string* reason, const std::string& what) {
  if (reason != nullptr) *reason = what + ": " + SystemMessage(GetLastError());
}

int64_t Nanoseconds(const FILETIME& time) {
  uint64_t ticks = (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  // Example: a FILETIME of kEpochShift + 15 ticks gives 1500 ns.
  return (static_cast<int64_t>(ticks) - kEpochShift) * 100;
}

int64_t Nanoseconds(const LARGE_INTEGER& time) {
  return (time.QuadPart - kEpochShift) * 100;
}

HANDLE Handle(intptr_t native) {
  return reinterpret_cast<HANDLE>(native);
}

// The facts of an open handle: kind, size, times and identity.
FileFacts HandleFacts(HANDLE handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  // A failed query yields default-constructed facts.
  if (!GetFileInformationByHandle(handle, &info)) return {};
  FileFacts facts;
  // Reparse points are checked first, so a link to a folder counts as a link; a handle that is not
  // on a disk, such as a pipe, is Other.
  if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
    facts.kind = FileKind::Link;
  } else if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
    facts.kind = FileKind::Folder;
  } else if (GetFileType(handle) == FILE_TYPE_DISK) {
    facts.kind = FileKind::Regular;
  } else {
    facts.kind = FileKind::Other;
  }
  facts.size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  facts.modifiedNanoseconds = Nanoseconds(info.ftLastWriteTime);
  // The change time falls back to the last write time when FileBasicInfo cannot be read.
  facts.changedNanoseconds = facts.modifiedNanoseconds;
  FILE_BASIC_INFO basic{};
  if (GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    facts.changedNanoseconds = Nanoseconds(basic.ChangeTime);
  }
  // The volume serial and the file index together tell files apart, as device and inode numbers do
  // on Linux.
  facts.device = info.dwVolumeSerialNumber;
  facts.fileNumber = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return facts;
}

// Every open lets other processes read, write, rename and remove the file meanwhile, as a
// descriptor does on Linux.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

}  // namespace

FileFacts LookAt(const std::string& path, Links links) {
  // Opened for its facts alone (no right to read): a folder needs backup semantics, and a link
  // is looked at itself when it is refused.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
  // Without this flag the open follows a link, and the facts are those of its target.
  if (links == Links::Refuse) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  HANDLE handle = CreateFileW(WideText(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                              OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return {};
  FileFacts facts = HandleFacts(handle);
  CloseHandle(handle);
  return facts;
}

OpenFile& OpenFile::operator=(OpenFile&& other) noexcept {
  if (this != &other) {
    Close();
    // Closes what this object held before it takes the other's handle; assigning an object to
    // itself changes nothing.
    native_ = other.Release();
  }
  return *this;
}

OpenFile OpenFile::Open(const std::string& path, OpenWay way, std::string* reason) {
  DWORD access = GENERIC_READ;
  // Appending asks for FILE_APPEND_DATA instead of full write access, so every write goes to the
  // end of the file.
  if (way.write) access |= way.append ? FILE_APPEND_DATA : GENERIC_WRITE;
  // A write with createNew fails when the file exists; create with truncate empties or makes it;
  // create alone opens or makes it; truncate alone empties an existing file. Every other open
  // needs the file to exist.
  DWORD disposition = OPEN_EXISTING;
  if (way.write) {
    if (way.createNew) {
      disposition = CREATE_NEW;
    } else if (way.create) {
      disposition = way.truncate ? CREATE_ALWAYS : OPEN_ALWAYS;
    } else if (way.truncate) {
      disposition = TRUNCATE_EXISTING;
    }
  }
  DWORD flags = FILE_ATTRIBUTE_NORMAL;
  if (way.refuseLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
  std::wstring wide = WideText(path);
  HANDLE handle =
      CreateFileW(wide.c_str(), access, kShareAll, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    Say(reason, "cannot open " + path);
    return {};
  }
  if (way.refuseLinks) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    // With FILE_FLAG_OPEN_REPARSE_POINT the link itself opens instead of failing, so the handle is
    // checked here and refused when it is a reparse point.
    if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) &&
        (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
      CloseHandle(handle);
      SetLastError(ERROR_CANT_ACCESS_FILE);
      Say(reason, "cannot open " + path + " (a link)");
      return {};
    }
  }
  return OpenFile(reinterpret_cast<intptr_t>(handle));
}

std::optional<size_t> OpenFile::Read(char* buffer, size_t size) {
  DWORD got = 0;
  // A request is capped at 1 GiB so that its size fits a DWORD, and the caller gets the partial
  // count.
  DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(Handle(native_), buffer, want, &got, nullptr)) {
    // A broken pipe or the end of the file reads as zero bytes, the end of input, rather than as
    // an error.
    if (GetLastError() == ERROR_BROKEN_PIPE || GetLastError() == ERROR_HANDLE_EOF) return 0;
    return std::nullopt;
  }
  return static_cast<size_t>(got);
}

bool OpenFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD want = bytes.size() > 0x40000000 ? 0x40000000 : static_cast<DWORD>(bytes.size());
    DWORD put = 0;
    if (!WriteFile(Handle(native_), bytes.data(), want, &put, nullptr) || put == 0) return false;
    bytes.remove_prefix(put);
  }
  return true;
}

bool OpenFile::SeekTo(uint64_t offset) {
  LARGE_INTEGER distance;
  distance.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(Handle(native_), distance, nullptr, FILE_BEGIN) != 0;
}

bool OpenFile::Truncate(uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  return SetFileInformationByHandle(Handle(native_), FileEndOfFileInfo, &end, sizeof end) != 0;
}

bool OpenFile::Flush() {
  return FlushFileBuffers(Handle(native_)) != 0;
}

FileFacts OpenFile::Facts() const {
  return HandleFacts(Handle(native_));
}

void OpenFile::Close() {
  if (native_ != kNone) CloseHandle(Handle(native_));
  native_ = kNone;
}

std::optional<std::vector<std::string>> ListFolder(const std::string& folder) {
  std::wstring pattern = WideText(folder) + L"\\*";
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW(pattern.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) {
    // A search that finds no entry gives an empty list, not a failure.
    if (GetLastError() == ERROR_FILE_NOT_FOUND) return std::vector<std::string>{};
    return std::nullopt;
  }
  std::vector<std::string> names;
  do {
    std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(NarrowText(name));
  } while (FindNextFileW(search, &found));
  // The loop ends on any failure of FindNextFileW; only ERROR_NO_MORE_FILES means that every entry
  // was read.
  bool complete = GetLastError() == ERROR_NO_MORE_FILES;
  FindClose(search);
  if (!complete) return std::nullopt;
  return names;
}

bool MakeFolder(const std::string& path) {
  if (CreateDirectoryW(WideText(path).c_str(), nullptr)) return true;
  // A folder that already exists counts as success; an existing file of another kind does not.
  return GetLastError() == ERROR_ALREADY_EXISTS && LookAt(path).kind == FileKind::Folder;
}

bool RemoveFile(const std::string& path) {
  if (DeleteFileW(WideText(path).c_str())) return true;
  DWORD error = GetLastError();
  // A file that is already absent counts as removed.
  return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

namespace {

// The rename of Windows 10 1709 and later that replaces a file other processes hold open, as a
// rename does on Linux (FILE_RENAME_INFO with its flags in place of ReplaceIfExists).
struct RenameWithFlags {
  DWORD flags;
  HANDLE rootDirectory;
  DWORD fileNameLength;
  WCHAR fileName[1];
};
constexpr DWORD kReplaceIfExists = 0x1;
constexpr DWORD kPosixSemantics = 0x2;
constexpr int kFileRenameInfoEx = 22;

bool RenameHeldOpen(const std::wstring& from, const std::wstring& to) {
  HANDLE handle = CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // The structure's one-character array is where the name begins, so the buffer holds the header
  // plus room for the whole name.
  std::vector<char> buffer(sizeof(RenameWithFlags) + to.size() * sizeof(WCHAR));
  auto* rename = reinterpret_cast<RenameWithFlags*>(buffer.data());
  rename->flags = kReplaceIfExists | kPosixSemantics;
  rename->rootDirectory = nullptr;
  rename->fileNameLength = static_cast<DWORD>(to.size() * sizeof(WCHAR));
  std::copy(to.begin(), to.end(), rename->fileName);
  BOOL renamed =
      SetFileInformationByHandle(handle, static_cast<FILE_INFO_BY_HANDLE_CLASS>(kFileRenameInfoEx),
                                 rename, static_cast<DWORD>(buffer.size()));
  // The error is saved before the flush and the close and restored after them, so a caller that
  // reads GetLastError sees the rename's own result.
  DWORD error = GetLastError();
  if (renamed) FlushFileBuffers(handle);
  CloseHandle(handle);
  SetLastError(error);
  return renamed != 0;
}

}  // namespace

bool RenameOver(const std::string& from, const std::string& to, std::string* reason) {
  std::wstring wideFrom = WideText(from), wideTo = WideText(to);
  // Write-through: the move is on the disk when it returns, the folder's change with it. Where
  // another process holds the old file open that fails, and the newer rename takes over.
  if (MoveFileExW(wideFrom.c_str(), wideTo.c_str(),
                  MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return true;
  }
  DWORD error = GetLastError();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) {
    // The handle-based rename is given a full path; the buffer has MAX_PATH characters of room
    // beyond the given name, and a result that does not fit leaves the rename untried.
    std::wstring full(MAX_PATH + wideTo.size(), L'\0');
    DWORD length =
        GetFullPathNameW(wideTo.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length > 0 && length < full.size()) {
      full.resize(length);
      if (RenameHeldOpen(wideFrom, full)) return true;
    }
    // After a failed second attempt the first move's error is restored, so the reason names that
    // error.
    SetLastError(error);
  }
  Say(reason, "cannot rename " + from + " to " + to);
  return false;
}

bool FlushFolder(const std::string&) {
  return true;
}

}  // namespace quilltag
