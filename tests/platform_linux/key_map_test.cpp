#include "platform/linux/key_map.h"

#include <curses.h>
#include <gtest/gtest.h>

namespace quilltag {
namespace {

TEST(KeyMap, TerminalKeysBecomeDoorKeys) {
  using namespace std::string_literals;
  struct Case {
    int code;
    bool isKeyCode;
    std::string key;
  };
  for (const Case& c : {
           Case{'a', false, "a"s},           Case{'\r', false, "\r"s},
           Case{'\n', false, "\r"s},         Case{KEY_ENTER, true, "\r"s},
           Case{127, false, "\b"s},          Case{8, false, "\b"s},
           Case{KEY_BACKSPACE, true, "\b"s}, Case{20, false, "\x14"s},  // Ctrl-T
           Case{27, false, "\x1b"s},         Case{L'é', false, "\x82"s},
           Case{L'░', false, "\xb0"s},       Case{L'€', false, ""s},
           Case{KEY_UP, true, "\0\x48"s},    Case{KEY_DOWN, true, "\0\x50"s},
           Case{KEY_LEFT, true, "\0\x4b"s},  Case{KEY_RIGHT, true, "\0\x4d"s},
           Case{KEY_HOME, true, "\0\x47"s},  Case{KEY_END, true, "\0\x4f"s},
           Case{KEY_PPAGE, true, "\0\x49"s}, Case{KEY_NPAGE, true, "\0\x51"s},
           Case{KEY_IC, true, "\0\x52"s},    Case{KEY_DC, true, "\0\x53"s},
           Case{KEY_F(1), true, "\0\x3b"s},  Case{KEY_F(10), true, "\0\x44"s},
           Case{KEY_F(11), true, "\0\x85"s}, Case{KEY_F(12), true, "\0\x86"s},
           Case{KEY_F(13), true, ""s},       Case{KEY_MOUSE, true, ""s},
       }) {
    EXPECT_EQ(TranslateCursesKey(c.code, c.isKeyCode), c.key) << "code " << c.code;
  }
}

}  // namespace
}  // namespace quilltag
