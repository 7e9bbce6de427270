#include "store/hook_queue.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/bounded_file.h"
#include "platform/file_io.h"

namespace quilltag {
namespace {

FileHandle OpenQueue(const StoreFolder& folder, int flags, const LockWaitHook& whileWaiting) {
  const std::string path = folder.In(kHookQueueName);
  // Never through a link: the queue is the door folder's own file.
  FileHandle file = OpenRegularFile(path, flags | O_CLOEXEC | O_NOFOLLOW, 0644);
  if ((flags & O_CREAT) != 0) GiveFolderOwner(file.Get(), path);
  WaitForLock(file.Get(), LOCK_EX, path, whileWaiting);
  return file;
}

}  // namespace

size_t QueueHookRuns(const StoreFolder& folder, const std::vector<HookRun>& runs,
                     const LockWaitHook& whileWaiting) {
  if (runs.empty()) return 0;
  const std::string path = folder.In(kHookQueueName);
  FileHandle file = OpenQueue(folder, O_RDWR | O_CREAT, whileWaiting);
  const std::string waiting = ReadToEnd(file.Get(), kHookQueueCap + 1, path);
  size_t room = 0;
  if (waiting.size() <= kHookQueueCap) {
    size_t count = static_cast<size_t>(std::count(waiting.begin(), waiting.end(), '\n'));
    room = count < kMostWaitingHookRuns ? kMostWaitingHookRuns - count : 0;
  }
  // A record cut short by a full disk ends here, so that the next one starts a line of its own.
  std::string added = !waiting.empty() && waiting.back() != '\n' ? "\n" : "";
  size_t taken = std::min(room, runs.size());
  for (size_t i = 0; i < taken; ++i) added += HookQueueRecord(runs[i]);
  if (taken > 0) {
    if (::lseek(file.Get(), 0, SEEK_END) < 0) ThrowFileFailure("seek", path);
    WriteAll(file.Get(), added, path);
  }
  return runs.size() - taken;
}

std::vector<HookRun> TakeWaitingHookRuns(const StoreFolder& folder) {
  const std::string path = folder.In(kHookQueueName);
  if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT) return {};
  FileHandle file = OpenQueue(folder, O_RDWR, {});
  // A planted giant is not read to its end: what lies past the cap is dropped with it.
  std::string text = ReadToEnd(file.Get(), kHookQueueCap, path);
  if (text.empty()) return {};
  if (::ftruncate(file.Get(), 0) != 0) ThrowFileFailure("empty", path);
  return ReadHookQueueText(text);
}

bool HookRunsWait(const StoreFolder& folder) {
  std::string problem;
  FileHandle file = TryOpenRegularFile(folder.In(kHookQueueName), O_RDONLY | O_CLOEXEC, 0, problem);
  if (!file.IsOpen()) return false;
  char byte = 0;
  return ::read(file.Get(), &byte, 1) == 1;
}

}  // namespace quilltag
