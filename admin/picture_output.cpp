#include "admin/picture_output.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/failure.h"
#include "platform/file_io.h"

namespace quilltag::admin {
namespace {

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw DoorFailure(path + ": " + why +
                    "; not replaced (give a new file name, a file, a device, "
                    "a pipe or - for standard output)");
}

void WriteThrough(const std::string& path, std::string_view bytes) {
  // No O_CREAT and no O_TRUNC: what is there is written to, never made anew. A pipe that nobody
  // reads refuses at once instead of waiting.
  FileHandle out(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!out.IsOpen()) {
    if (errno == ENXIO) Refuse(path, "a pipe or device that nobody reads");
    ThrowFileFailure("open", path);
  }
  // Blocking writes from here on: a pipe's reader takes the picture at its own pace.
  int flags = ::fcntl(out.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(out.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ThrowFileFailure("set up", path);
  }
  WriteAll(out.Get(), bytes, path);
  if (::close(out.Release()) != 0) ThrowFileFailure("close", path);
}

}  // namespace

bool WritePicture(const std::string& path, std::string_view bytes) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno != ENOENT) ThrowFileFailure("stat", path);
    ReplaceFile(path, path + ".tmp", bytes);
    return true;
  }
  struct stat info = link;
  if (S_ISLNK(link.st_mode) && ::stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) Refuse(path, "a link to nothing");
    ThrowFileFailure("stat", path);
  }
  if (S_ISREG(info.st_mode)) {
    std::string target = path;
    if (S_ISLNK(link.st_mode)) {
      std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                           &std::free);
      if (!resolved) ThrowFileFailure("resolve", path);
      target = resolved.get();
    }
    ReplaceFile(target, target + ".tmp", bytes);
    return true;
  }
  if (S_ISCHR(info.st_mode) || S_ISFIFO(info.st_mode)) {
    WriteThrough(path, bytes);
    return false;
  }
  if (S_ISDIR(info.st_mode)) Refuse(path, "a folder");
  if (S_ISBLK(info.st_mode)) Refuse(path, "a block device");
  if (S_ISSOCK(info.st_mode)) Refuse(path, "a socket");
  Refuse(path, "not a regular file");
}

}  // namespace quilltag::admin
