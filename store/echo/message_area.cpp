#include "store/echo/message_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "platform/file_io.h"
#include "platform/kill_point.h"

namespace quilltag {
namespace {

// A name of the form N.msg with N from 1 to 4294967295 and no leading zero.
bool MessageNumber(const char* name, uint32_t& number) {
  size_t length = std::strlen(name);
  if (length < 5 || length > 14 || std::strcmp(name + length - 4, ".msg") != 0) return false;
  if (name[0] == '0') return false;
  uint64_t value = 0;
  for (size_t i = 0; i + 4 < length; ++i) {
    if (name[i] < '0' || name[i] > '9') return false;
    value = value * 10 + static_cast<uint64_t>(name[i] - '0');
  }
  if (value == 0 || value > UINT32_MAX) return false;
  number = static_cast<uint32_t>(value);
  return true;
}

}  // namespace

BoundedRead ReadEchoFile(const std::string& path, size_t limit, std::string& content,
                         std::string& problem) {
  FileHandle file = TryOpenRegularFile(path, O_RDONLY | O_NOFOLLOW, 0, problem);
  if (!file.IsOpen()) {
    if (errno == ENOENT) return BoundedRead::kMissing;
    return errno == EINVAL ? BoundedRead::kNotRegular : BoundedRead::kFailed;
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) {
    problem = std::strerror(errno);
    return BoundedRead::kFailed;
  }
  if (static_cast<uint64_t>(info.st_size) > limit) {
    problem = "larger than " + std::to_string(limit) + " bytes";
    return BoundedRead::kTooLarge;
  }
  try {
    // One byte more than allowed tells a file that grew since fstat from one that fits.
    content = ReadToEnd(file.Get(), limit + 1);
  } catch (const DoorFailure& failure) {
    problem = failure.what();
    return BoundedRead::kFailed;
  }
  if (content.size() > limit) {
    problem = "larger than " + std::to_string(limit) + " bytes";
    return BoundedRead::kTooLarge;
  }
  return BoundedRead::kOk;
}

std::vector<uint32_t> ListMessageNumbers(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) ThrowFileFailure("open folder", folder);
  std::vector<uint32_t> numbers;
  // readdir says a failure only through errno: a folder it cannot read is a fault, not an end.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    uint32_t number = 0;
    if (MessageNumber(entry->d_name, number)) numbers.push_back(number);
    errno = 0;
  }
  if (errno != 0) {
    int saved_errno = errno;
    ::closedir(dir);
    errno = saved_errno;
    ThrowFileFailure("read folder", folder);
  }
  ::closedir(dir);
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

std::string MessagePath(const std::string& folder, uint32_t number) {
  return folder + "/" + std::to_string(number) + ".msg";
}

AreaStamp StampOf(const std::string& folder) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) != 0) ThrowFileFailure("look at folder", folder);
  if (!S_ISDIR(info.st_mode)) throw DoorFailure(folder + ": not a folder");
  return {static_cast<uint64_t>(info.st_ino),
          static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

bool MessageExists(const std::string& folder, uint32_t number) {
  struct stat info {};
  return ::lstat(MessagePath(folder, number).c_str(), &info) == 0;
}

void WriteMessageTemp(const std::string& temp, std::string_view bytes) {
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT) ThrowFileFailure("remove", temp);
  FileHandle file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!file.IsOpen()) ThrowFileFailure("create", temp);
  try {
    WriteAll(file.Get(), bytes, temp);
    if (::close(file.Release()) != 0) ThrowFileFailure("close", temp);
  } catch (const DoorFailure&) {
    int saved_errno = errno;
    ::unlink(temp.c_str());
    errno = saved_errno;
    throw;
  }
}

uint32_t LinkAsNewMessage(const std::string& folder, const std::string& temp, uint32_t after) {
  // Tried from the number after the highest one seen, so a tosser that took the next number
  // meanwhile costs one more try; when many are taken, the folder is listed once.
  uint32_t number = std::max<uint32_t>(after, 1);
  bool listed = false;
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (number == UINT32_MAX) break;
    ++number;
    std::string path = MessagePath(folder, number);
    if (::link(temp.c_str(), path.c_str()) == 0) {
      KillPoint("linked", "message");
      return number;
    }
    if (errno != EEXIST) ThrowFileFailure("link", path);
    if (attempt == 99 && !listed) {
      listed = true;
      std::vector<uint32_t> numbers = ListMessageNumbers(folder);
      if (!numbers.empty()) number = std::max(number, numbers.back());
    }
  }
  throw DoorFailure(folder + ": no free message number after " + std::to_string(number));
}

uint32_t WriteNewMessage(const std::string& folder, std::string_view bytes) {
  // The message is written whole under a name no tosser looks at, then linked to its number: a
  // tosser scanning at the same moment sees the whole message or none, and an N.msg that it has
  // just taken is never overwritten. The temporary name is this process's alone, even when door
  // folders of several nodes share the area.
  std::string temp = folder + "/quilltag-" + std::to_string(::getpid()) + ".tmp";
  WriteMessageTemp(temp, bytes);
  std::vector<uint32_t> numbers = ListMessageNumbers(folder);
  try {
    uint32_t number = LinkAsNewMessage(folder, temp, numbers.empty() ? 1 : numbers.back());
    ::unlink(temp.c_str());
    return number;
  } catch (const DoorFailure&) {
    int saved_errno = errno;
    ::unlink(temp.c_str());
    errno = saved_errno;
    throw;
  }
}

}  // namespace quilltag
