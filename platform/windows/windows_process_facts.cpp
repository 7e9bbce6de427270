#include <windows.h>

#include <string>

#include "platform/process_facts.h"
#include "platform/system_log.h"
#include "platform/windows/wide_text.h"

namespace quilltag {

long CurrentProcessId() {
  return static_cast<long>(GetCurrentProcessId());
}

std::string ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) return {};
    if (length < path.size()) return NarrowText(std::wstring_view(path.data(), length));
    if (path.size() >= 32768) return {};
    path.resize(path.size() * 2);
  }
}

std::optional<std::string> EnvironmentValue(const std::string& name) {
  std::wstring wideName = WideText(name);
  DWORD length = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
  if (length == 0) return std::nullopt;
  std::wstring value(length, L'\0');
  length = GetEnvironmentVariableW(wideName.c_str(), value.data(), length);
  value.resize(length);
  return NarrowText(value);
}

void WriteSystemLog(std::string_view line) {
  std::wstring text = L"quilltag: " + WideText(line) + L"\r\n";
  OutputDebugStringW(text.c_str());
}

}  // namespace quilltag
