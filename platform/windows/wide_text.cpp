/*
 * Converts text between UTF-8 and UTF-16 with the two-call pattern of the Windows conversion
 * functions: the first call, with no buffer, yields the length, and the second fills a string of
 * exactly that length. SystemMessage builds on NarrowText to turn an error code into readable
 * text.
 */
#include "platform/windows/wide_text.h"

#include <windows.h>

namespace quilltag {

std::wstring WideText(std::string_view utf8) {
  // An empty input returns at once, before any conversion call is made with a length of zero.
  if (utf8.empty()) return {};
  int length =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring wide(static_cast<size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
  return wide;
}

std::string NarrowText(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  int length = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()),
                                   nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), narrow.data(),
                      length, nullptr, nullptr);
  return narrow;
}

std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  // With no system text the number stands alone, so code 12345 gives "error 12345".
  std::string message =
      length > 0 ? NarrowText(std::wstring_view(text, length)) : "error " + std::to_string(error);
  if (text != nullptr) LocalFree(text);
  // Trailing CR, LF, blanks and full stops are trimmed, so "Access is denied.\r\n" becomes "Access
  // is denied" and reads well after a colon.
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace quilltag
