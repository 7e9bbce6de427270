#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/screen_model.h"
#include "session/session.h"

namespace quilltag::fuzz {

// A broken invariant: printed, then the process aborts so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

inline void Expect(bool holds, const char* what) {
  if (!holds) Fail(what);
}

// Every cell, the cursor and the colour values the session keeps stay within the screen and the
// 16 foreground and 16 background colours, whatever bytes were rendered.
inline void CheckScreen(const Session& s) {
  const ScreenModel& screen = s.local.screen;
  Expect(screen.Row() >= 1 && screen.Row() <= ScreenModel::kRows, "cursor row within 1-25");
  Expect(screen.Col() >= 1 && screen.Col() <= ScreenModel::kCols, "cursor column within 1-80");
  Expect(screen.Fore() >= 0 && screen.Fore() <= 15, "screen foreground within 0-15");
  Expect(screen.Back() >= 0 && screen.Back() <= 15, "screen background within 0-15");
  Expect(s.local.CurFore >= 0 && s.local.CurFore <= 15, "CurFore within 0-15");
  Expect(s.local.CurBack >= 0 && s.local.CurBack <= 15, "CurBack within 0-15");
  const AnsiInterpreter& ansi = s.local.ansi;
  Expect(ansi.Intensity() >= -1 && ansi.Intensity() <= 1, "pen intensity -1, 0 or 1");
  Expect(ansi.Fore() == -1 || (ansi.Fore() >= 30 && ansi.Fore() <= 37) ||
             (ansi.Fore() >= 90 && ansi.Fore() <= 97),
         "pen foreground");
  Expect(ansi.Back() == -1 || (ansi.Back() >= 40 && ansi.Back() <= 47) ||
             (ansi.Back() >= 100 && ansi.Back() <= 107),
         "pen background");
  Expect(ansi.SavedRow() >= 1 && ansi.SavedRow() <= ScreenModel::kRows, "saved cursor row");
  Expect(ansi.SavedCol() >= 1 && ansi.SavedCol() <= ScreenModel::kCols, "saved cursor column");
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      Expect(cell.fore <= 15 && cell.back <= 15, "cell colours in range");
    }
  }
}

// A private folder of the process's own, made once. Nothing is ever written outside it.
inline const std::filesystem::path& PrivateFolder() {
  static std::filesystem::path folder;
  if (folder.empty()) {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quilltag-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a private folder");
    folder = pattern;
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(folder, ignored);
    });
  }
  return folder;
}

// For one input: the private folder, emptied, is the current folder (the door opens its files by
// relative names); the previous folder comes back afterwards, where libFuzzer's relative paths
// point.
class InPrivateFolder {
 public:
  InPrivateFolder() : previous_(std::filesystem::current_path()) {
    for (const auto& entry : std::filesystem::directory_iterator(PrivateFolder())) {
      std::filesystem::remove_all(entry.path());
    }
    std::filesystem::current_path(PrivateFolder());
  }
  ~InPrivateFolder() { std::filesystem::current_path(previous_); }
  InPrivateFolder(const InPrivateFolder&) = delete;
  InPrivateFolder& operator=(const InPrivateFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

inline void WriteFile(const std::string& name, std::string_view bytes) {
  std::ofstream out(PrivateFolder() / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) Fail("cannot write a file in the private folder");
}

}  // namespace quilltag::fuzz
