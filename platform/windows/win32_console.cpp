/*
 * Shows the door's screen model in the Windows console and turns console key events into the
 * door's keys, as code page 437 bytes and PC scan codes. Refresh renders every cell into a
 * CHAR_INFO array, compares it with the last array written, and rewrites the console only on a
 * change. ReadKey drains the queued input events into a pending string without blocking and hands
 * out one key per call. The end handler reaches its flags and wake event through two atomics that
 * InstallConsoleEndHandler sets.
 */
#include "platform/windows/win32_console.h"

#include <algorithm>
#include <atomic>

#include "platform/cp437.h"

namespace quilltag {
namespace {

// Atomics because the system calls the handler on a thread of its own; until
// InstallConsoleEndHandler stores them they are null, and the handler then only returns TRUE.
std::atomic<SignalFlags*> endFlags{nullptr};
std::atomic<HANDLE> endWake{nullptr};

BOOL WINAPI OnConsoleEnd(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      if (SignalFlags* flags = endFlags.load()) flags->terminate = 1;
      if (HANDLE wake = endWake.load()) SetEvent(wake);
      return TRUE;
    default:
      return FALSE;
  }
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

}  // namespace

WORD ConsoleAttribute(const Cell& cell) {
  // Example: fore 14 on back 1 gives 0x0E | 0x10 = 0x1E.
  return static_cast<WORD>((cell.fore & 0x0F) | ((cell.back & 0x0F) << 4));
}

void DrawCells(const ScreenModel& screen, ConsoleCells& cells) {
  for (int row = 1; row <= ScreenModel::kRows; ++row) {
    for (int col = 1; col <= ScreenModel::kCols; ++col) {
      const Cell& cell = screen.At(row, col);
      // Row and column are 1-based, so cell (1,1) lands at index 0 and cell (2,1) at index kCols.
      CHAR_INFO& out = cells[static_cast<size_t>((row - 1) * ScreenModel::kCols + col - 1)];
      char32_t shown = Cp437ToUnicode(cell.ch);
      // A code point beyond the 16-bit range cannot fit one UnicodeChar, so it is shown as '?'.
      out.Char.UnicodeChar = shown > 0xFFFF ? L'?' : static_cast<WCHAR>(shown);
      out.Attributes = ConsoleAttribute(cell);
    }
  }
}

std::string KeyFromConsole(const KEY_EVENT_RECORD& key) {
  if (!key.bKeyDown) return {};
  auto extended = [](char code) { return std::string{'\0', code}; };
  switch (key.wVirtualKeyCode) {
    case VK_UP:
      return extended(scan::kUp);
    case VK_DOWN:
      return extended(scan::kDown);
    case VK_LEFT:
      return extended(scan::kLeft);
    case VK_RIGHT:
      return extended(scan::kRight);
    case VK_HOME:
      return extended(scan::kHome);
    case VK_END:
      return extended(scan::kEnd);
    case VK_PRIOR:
      return extended(scan::kPageUp);
    case VK_NEXT:
      return extended(scan::kPageDown);
    case VK_INSERT:
      return extended(scan::kInsert);
    case VK_DELETE:
      return extended(scan::kDelete);
    case VK_F11:
      return extended(scan::kF11);
    case VK_F12:
      return extended(scan::kF12);
    default:
      break;
  }
  if (key.wVirtualKeyCode >= VK_F1 && key.wVirtualKeyCode <= VK_F10) {
    // F1 to F10 run in order both as virtual keys and as scan codes, so F3 gives kF1 + 2.
    return extended(static_cast<char>(scan::kF1 + (key.wVirtualKeyCode - VK_F1)));
  }
  WCHAR typed = key.uChar.UnicodeChar;
  // A key without a character gives nothing, and so does a character that has no code page 437
  // byte.
  if (typed == 0) return {};
  int byte = UnicodeToCp437(typed);
  if (byte < 0) return {};
  return std::string(1, static_cast<char>(byte));
}

void InstallConsoleEndHandler(SignalFlags& flags, HANDLE wakeEvent) {
  endFlags.store(&flags);
  endWake.store(wakeEvent);
  SetConsoleCtrlHandler(&OnConsoleEnd, TRUE);
}

Win32Console::Win32Console() {
  HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  if (IsConsole(in)) {
    input_ = in;
    // Keys as they are typed: no line editing, no echo, Ctrl-C through the handler.
    SetConsoleMode(in, ENABLE_PROCESSED_INPUT);
  }
  if (IsConsole(out)) output_ = out;
}

void Win32Console::Refresh(const ScreenModel& screen) {
  if (output_ == nullptr) return;
  ConsoleCells cells;
  DrawCells(screen, cells);
  // Before the first drawing same starts false, so the first call always writes the whole console.
  bool same = drawnOnce_;
  for (size_t i = 0; same && i < cells.size(); ++i) {
    same = cells[i].Char.UnicodeChar == drawn_[i].Char.UnicodeChar &&
           cells[i].Attributes == drawn_[i].Attributes;
  }
  if (!same) {
    SMALL_RECT area{0, 0, ScreenModel::kCols - 1, ScreenModel::kRows - 1};
    WriteConsoleOutputW(output_, cells.data(), COORD{ScreenModel::kCols, ScreenModel::kRows},
                        COORD{0, 0}, &area);
    drawn_ = cells;
    drawnOnce_ = true;
  }
  SetConsoleCursorPosition(
      output_, COORD{static_cast<SHORT>(screen.Col() - 1), static_cast<SHORT>(screen.Row() - 1)});
}

std::string Win32Console::ReadKey() {
  while (pending_.empty() && input_ != nullptr) {
    DWORD waiting = 0;
    if (!GetNumberOfConsoleInputEvents(input_, &waiting) || waiting == 0) break;
    INPUT_RECORD record;
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, &record, 1, &got) || got == 0) break;
    if (record.EventType == KEY_EVENT) {
      // A key held down repeats.
      std::string key = KeyFromConsole(record.Event.KeyEvent);
      // A repeat count of 0 is taken as 1, and a key that yields no text adds nothing however
      // often it repeats.
      WORD repeats = std::max<WORD>(record.Event.KeyEvent.wRepeatCount, 1);
      for (WORD i = 0; i < repeats && !key.empty(); ++i) pending_ += key;
    }
  }
  if (pending_.empty()) return {};
  // An extended key is a 0 followed by its scan code and leaves as two bytes; a lone 0 at the end
  // of pending_ leaves as one.
  size_t length = pending_[0] == '\0' && pending_.size() > 1 ? 2 : 1;
  std::string key = pending_.substr(0, length);
  pending_.erase(0, length);
  return key;
}

}  // namespace quilltag
