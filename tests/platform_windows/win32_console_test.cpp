/*
 * Tests how console key records become the bytes the door reads, and how the door's screen model
 * becomes console cells. Keys that type a character give it as one byte; a character outside the
 * door's one-byte set gives nothing; cursor and function keys give a zero byte followed by a
 * second byte; key releases and a lone Shift give nothing.
 */
#include "platform/windows/win32_console.h"

#include <gtest/gtest.h>

namespace quilltag {
namespace {

// Builds a key record with a repeat count of one; down false makes it a release.
KEY_EVENT_RECORD Key(WORD virtualKey, WCHAR typed, bool down = true) {
  KEY_EVENT_RECORD key{};
  key.bKeyDown = down;
  key.wRepeatCount = 1;
  key.wVirtualKeyCode = virtualKey;
  key.uChar.UnicodeChar = typed;
  return key;
}

TEST(Win32Console, KeysBecomeTheDoorsCodes) {
  struct Case {
    KEY_EVENT_RECORD key;
    std::string code;
  };
  const Case cases[] = {
      {Key('A', L'a'), "a"},
      {Key(VK_RETURN, L'\r'), "\r"},
      {Key(VK_BACK, L'\b'), "\b"},
      {Key(VK_ESCAPE, 0x1B), "\x1B"},
      {Key(0, L'\u00E9'), "\x82"},
      {Key(0, L'\u2591'), "\xB0"},
      {Key(0, L'\u4E2D'), ""},
      {Key(VK_UP, 0), std::string("\0H", 2)},
      {Key(VK_DOWN, 0), std::string("\0P", 2)},
      {Key(VK_LEFT, 0), std::string("\0K", 2)},
      {Key(VK_RIGHT, 0), std::string("\0M", 2)},
      {Key(VK_HOME, 0), std::string("\0G", 2)},
      {Key(VK_END, 0), std::string("\0O", 2)},
      {Key(VK_DELETE, 0), std::string("\0S", 2)},
      {Key(VK_F1, 0), std::string("\0;", 2)},
      {Key(VK_F10, 0), std::string("\0D", 2)},
      {Key(VK_F12, 0), std::string("\0\x86", 2)},
      {Key(VK_SHIFT, 0), ""},
      {Key('A', L'a', false), ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KeyFromConsole(c.key), c.code)
        << c.key.wVirtualKeyCode << " " << static_cast<int>(c.key.uChar.UnicodeChar);
  }
}

TEST(Win32Console, CellsKeepTheCharacterAndColours) {
  ScreenModel screen;
  // SetColors takes foreground then background as 16-colour numbers; the expected attributes show
  // foreground 14 as red, green and intensity on background 1 as blue.
  screen.SetColors(14, 1);
  screen.WriteGlyph(static_cast<uint8_t>(0xDB));
  screen.SetColors(7, 12);
  screen.WriteGlyph('Q');
  ConsoleCells cells;
  DrawCells(screen, cells);
  // Byte 0xDB written to the screen comes out as the full block character in the console cell.
  EXPECT_EQ(cells[0].Char.UnicodeChar, L'\u2588');
  EXPECT_EQ(cells[0].Attributes,
            FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_INTENSITY | BACKGROUND_BLUE);
  EXPECT_EQ(cells[1].Char.UnicodeChar, L'Q');
  EXPECT_EQ(cells[1].Attributes, FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE |
                                     BACKGROUND_RED | BACKGROUND_INTENSITY);
  // A cell never written holds a space.
  EXPECT_EQ(cells[2].Char.UnicodeChar, L' ');
}

}  // namespace
}  // namespace quilltag
