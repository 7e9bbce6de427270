#include "platform/windows/command_line.h"

#include <gtest/gtest.h>

// shellapi.h needs what windows.h declares.
// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "platform/windows/wide_text.h"

namespace quilltag {
namespace {

// Every line read back by the system's own reading of a command line gives the words again.
TEST(CommandLine, TheSystemReadsBackTheSameWords) {
  const std::vector<std::vector<std::wstring>> cases = {
      {L"hook.exe"},
      {L"C:\\Program Files\\hook.exe", L"a b"},
      {L"p", L""},
      {L"p", L"say \"hi\""},
      {L"p", L"ends in\\"},
      {L"p", L"\\\\\""},
      {L"p", L"tab\there", L"C:\\folder with space\\"},
  };
  for (const auto& words : cases) {
    std::wstring line = CommandLineOf(words);
    int count = 0;
    wchar_t** read = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(read, nullptr);
    std::vector<std::wstring> back(read, read + count);
    LocalFree(read);
    EXPECT_EQ(back, words) << NarrowText(line);
  }
}

TEST(WideText, RoundTripsAndReplacesWhatIsNoUtf8) {
  EXPECT_EQ(NarrowText(WideText("Th\xC3\xA8me \xE2\x98\xBA \xF0\x9F\x98\x80")),
            "Th\xC3\xA8me \xE2\x98\xBA \xF0\x9F\x98\x80");
  EXPECT_EQ(WideText("\xC3\xA8"), L"\u00E8");
  EXPECT_EQ(WideText("a\xFF"), std::wstring(L"a\uFFFD"));
  EXPECT_EQ(WideText(""), L"");
}

}  // namespace
}  // namespace quilltag
