/*
 * Implements the door's clock with Windows time calls and makes its one wait block on a list of
 * watched handles together with a timeout. Watch and Unwatch keep that list free of duplicates and
 * within the system's limit for a single wait. WaitForInput runs the before-wait hook, then sleeps
 * when no handle is watched or waits on the handles, and both waits end with NoteTimeMoved.
 */
#include "platform/windows/windows_clock.h"

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quilltag {
namespace {

// GetTickCount64 moves in steps of the system timer (about 16 ms): a wait adds one step so that
// it never wakes just before its deadline.
constexpr double kTickSlackSeconds = 0.016;

}  // namespace

unsigned long WaitMilliseconds(double seconds) {
  if (!(seconds > 0)) return 0;  // also NaN
  double ms = std::ceil(seconds * 1000.0);
  // Example: 0.0101 s becomes 11 ms; anything from about 23 days upward is held at two billion
  // milliseconds.
  return ms >= 2e9 ? 2000000000UL : static_cast<unsigned long>(ms);
}

void WindowsClock::Watch(void* handle) {
  if (handle == nullptr || watched_.size() >= MAXIMUM_WAIT_OBJECTS) return;
  if (std::find(watched_.begin(), watched_.end(), handle) == watched_.end()) {
    watched_.push_back(handle);
  }
}

void WindowsClock::Unwatch(void* handle) {
  watched_.erase(std::remove(watched_.begin(), watched_.end(), handle), watched_.end());
}

double WindowsClock::SecondsSinceMidnight() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  long hundredths =
      (now.wHour * 3600L + now.wMinute * 60L + now.wSecond) * 100L + now.wMilliseconds / 10;
  return static_cast<double>(hundredths) / 100.0;
}

double WindowsClock::MonotonicSeconds() {
  return static_cast<double>(GetTickCount64()) / 1000.0;
}

double WindowsClock::EpochSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  uint64_t ticks = (static_cast<uint64_t>(now.dwHighDateTime) << 32) | now.dwLowDateTime;
  // FILETIME counts 100 ns ticks from 1601, and the constant is the tick count at 1970, so
  // dividing the difference by 1e7 gives seconds since 1970.
  return static_cast<double>(ticks - 116444736000000000ULL) / 1e7;
}

std::string WindowsClock::DateText() {
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%02u-%02u-%04u", now.wMonth, now.wDay, now.wYear);
  return text;
}

std::string WindowsClock::TimeText() {
  // Rounded to the nearest second; the hour after 23:59:59.5 is 00.
  long seconds = std::lround(SecondsSinceMidnight()) % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60,
                seconds % 60);
  return text;
}

void WindowsClock::WaitForInput(double maxSeconds) {
  if (beforeWait_) beforeWait_();
  // A zero or negative timeout stays zero, so such a call only checks the handles and returns.
  DWORD milliseconds = WaitMilliseconds(maxSeconds > 0 ? maxSeconds + kTickSlackSeconds : 0);
  if (watched_.empty()) {
    ::Sleep(milliseconds);
  } else {
    WaitForMultipleObjects(static_cast<DWORD>(watched_.size()),
                           reinterpret_cast<const HANDLE*>(watched_.data()), FALSE, milliseconds);
  }
  NoteTimeMoved();
}

void WindowsClock::Sleep(double seconds) {
  ::Sleep(WaitMilliseconds(seconds));
  NoteTimeMoved();
}

}  // namespace quilltag
