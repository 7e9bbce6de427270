#include "platform/windows/change_notification_wall_watch.h"

#include <windows.h>

#include "platform/windows/wide_text.h"

namespace quilltag {
namespace {

constexpr DWORD kWatched =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

bool Changed(const FileFacts& before, const FileFacts& now) {
  return before.kind != now.kind || !before.SameFileAs(now) || before.size != now.size ||
         before.modifiedNanoseconds != now.modifiedNanoseconds;
}

// True once when the notification fired since it was last taken; it is armed again at once.
bool TakeNotification(void* event) {
  if (WaitForSingleObject(static_cast<HANDLE>(event), 0) != WAIT_OBJECT_0) return false;
  FindNextChangeNotification(static_cast<HANDLE>(event));
  return true;
}

}  // namespace

ChangeNotificationWallWatch::~ChangeNotificationWallWatch() {
  for (void* event : events_) FindCloseChangeNotification(static_cast<HANDLE>(event));
}

bool ChangeNotificationWallWatch::Start(const std::string& fileName, std::string& detail) {
  std::string folder = FolderOf(fileName);
  HANDLE event = FindFirstChangeNotificationW(WideText(folder).c_str(), FALSE, kWatched);
  if (event == INVALID_HANDLE_VALUE) {
    detail = "cannot watch " + folder + ": " + SystemMessage(GetLastError());
    return false;
  }
  events_.insert(events_.begin(), event);
  fileName_ = fileName;
  seen_ = LookAt(fileName_);
  started_ = true;
  return true;
}

bool ChangeNotificationWallWatch::WatchFolder(const std::string& folder, std::string& detail) {
  HANDLE event = FindFirstChangeNotificationW(WideText(folder).c_str(), FALSE, kWatched);
  if (event == INVALID_HANDLE_VALUE) {
    detail = "cannot watch " + folder + ": " + SystemMessage(GetLastError());
    return false;
  }
  events_.push_back(event);
  return true;
}

bool ChangeNotificationWallWatch::TakeChange() {
  bool changed = false;
  for (size_t i = 0; i < events_.size(); ++i) {
    if (!TakeNotification(events_[i])) continue;
    if (started_ && i == 0) {
      FileFacts now = LookAt(fileName_);
      if (Changed(seen_, now)) changed = true;
      seen_ = now;
    } else {
      changed = true;
    }
  }
  return changed;
}

}  // namespace quilltag
