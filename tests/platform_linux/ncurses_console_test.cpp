#include "platform/linux/ncurses_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/failure.h"
#include "platform/linux/linux_clock.h"
#include "platform/linux/linux_platform.h"
#include "term/output.h"
#include "term/status_line.h"

namespace quilltag {
namespace {

using namespace std::string_literals;

TEST(NcursesConsole, HeadlessWhenTheCallerOwnsStdio) {
  NcursesConsole console;
  console.SetCallerOwnsStdio();
  ScreenModel screen;
  console.Refresh(screen);
  EXPECT_FALSE(console.Active());
  EXPECT_EQ(console.ReadKey(), "");
  EXPECT_EQ(console.PollFd(), -1);
  console.Shutdown();
  console.Shutdown();
}

// Whether the door renders its local screen: while the console is on, or may still start (standard
// output a terminal the caller has not taken); once it cannot, never again.
TEST(NcursesConsole, MayShowTheScreenWhileOnOrStillAbleToStart) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    setenv("TERM", "xterm-256color", 1);
    int failed = 0;
    ScreenModel screen;
    {
      NcursesConsole console;
      if (!console.MayShowScreen()) failed |= 1;
      console.Refresh(screen);
      if (!console.Active() || !console.MayShowScreen()) failed |= 2;
      console.Shutdown();
      if (console.MayShowScreen()) failed |= 4;
      console.Refresh(screen);
      if (console.MayShowScreen()) failed |= 8;
    }
    {
      NcursesConsole console;
      console.SetCallerOwnsStdio();
      console.Refresh(screen);
      if (console.MayShowScreen()) failed |= 16;
    }
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    {
      NcursesConsole console;
      if (console.MayShowScreen()) failed |= 32;
      console.Refresh(screen);
      if (console.MayShowScreen() || console.Active()) failed |= 64;
    }
    _exit(failed);
  }
  close(slave);
  pollfd p{master, POLLIN, 0};
  int status = 0;
  // Keep reading so the child's terminal output cannot block it.
  while (waitpid(child, &status, WNOHANG) == 0) {
    char buffer[4096];
    if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      waitpid(child, &status, 0);
      break;
    }
  }
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "failed checks (bits): " << WEXITSTATUS(status);
}

// Runs the console in a child whose terminal is a pty: the mirror shows CP437 as UTF-8, and the
// cursor-up key arrives as code 0 and scan code 72.
TEST(NcursesConsole, MirrorsTheScreenAndReadsKeysOnATerminal) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    NcursesConsole console;
    ScreenModel screen;
    screen.SetColors(14, 1);
    screen.WriteRaw("\x01Hi\xB0");
    LinuxClock clock;
    clock.Watch(&console);
    clock.SetBeforeWait([&] { console.Refresh(screen); });
    clock.WaitForInput(20);
    std::string key = console.ReadKey();
    console.Shutdown();
    _exit(key == std::string("\0\x48", 2) ? 0 : 1);
  }
  close(slave);
  std::string shown;
  const std::string expected = "\xE2\x98\xBAHi\xE2\x96\x91";
  pollfd p{master, POLLIN, 0};
  while (shown.find(expected) == std::string::npos && poll(&p, 1, 20000) > 0) {
    char buffer[4096];
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_NE(shown.find(expected), std::string::npos);
  ASSERT_EQ(write(master, "\x1bOA", 3), 3);  // kcuu1 once the keypad is in application mode
  int status = 0;
  // Keep reading so the child's last output (restoring the terminal) cannot block it.
  while (waitpid(child, &status, WNOHANG) == 0) {
    char buffer[4096];
    if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      waitpid(child, &status, 0);
      break;
    }
  }
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  close(master);
}

// Reads everything waiting on fd without blocking.
void Drain(int fd, std::string& into) {
  char buffer[4096];
  pollfd p{fd, POLLIN, 0};
  while (poll(&p, 1, 0) > 0) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return;
    into.append(buffer, static_cast<size_t>(n));
  }
}

// The terminal a console runs on: its size, terminfo entry and locale.
struct ConsoleTerminal {
  int rows = 25;
  int cols = 80;
  const char* term = "xterm-256color";
  const char* locale = "C.UTF-8";
};

// One step of a console's run: the terminal is resized first when a size is given (as a sysop
// drags the window), then the screen changes, then the console refreshes.
struct ConsoleStep {
  std::function<void(ScreenModel&)> change;
  int resizeRows = 0;
  int resizeCols = 0;
};

// A cell's colours as the terminal shows them: palette indexes, -1 for the terminal's default.
struct ShownColors {
  int fore = -1;
  int back = -1;
  bool bold = false;
  bool operator==(const ShownColors&) const = default;
};

// What the console shows at the end: each line's text (trailing blanks removed) and colours.
struct ConsoleView {
  std::vector<std::string> lines;
  std::vector<std::vector<ShownColors>> colors;
};

int PaletteIndex(const VTermColor& color, bool back) {
  if (back ? VTERM_COLOR_IS_DEFAULT_BG(&color) : VTERM_COLOR_IS_DEFAULT_FG(&color)) return -1;
  return VTERM_COLOR_IS_INDEXED(&color) ? color.indexed.idx : -2;
}

// Blocks until the child says it has drawn (its byte on `drawn`), reading the console's output
// meanwhile so that the child never waits on a full terminal; false when the child is gone.
bool AwaitDrawn(int master, int drawn, std::string& shown) {
  pollfd waits[2] = {{master, POLLIN, 0}, {drawn, POLLIN, 0}};
  while (poll(waits, 2, 20000) > 0) {
    if ((waits[1].revents & (POLLIN | POLLHUP)) != 0) {
      char byte = 0;
      bool told = read(drawn, &byte, 1) == 1;
      Drain(master, shown);
      return told;
    }
    Drain(master, shown);
  }
  return false;
}

// Mirrors a local screen on a console (a pty of the given terminal), running the steps in a
// child, and returns what a terminal emulator (libvterm, resized with the pty) shows at the end.
ConsoleView ConsoleViewAfter(const ConsoleTerminal& terminal,
                             const std::vector<ConsoleStep>& steps) {
  int master = -1, slave = -1;
  winsize size{static_cast<unsigned short>(terminal.rows),
               static_cast<unsigned short>(terminal.cols), 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  int drawn[2], proceed[2];
  if (pipe(drawn) != 0 || pipe(proceed) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    setenv("TERM", terminal.term, 1);
    setenv("LC_ALL", terminal.locale, 1);
    ScreenModel screen;
    NcursesConsole console;
    char byte = 1;
    bool told = true;
    // Tells the parent that all drawn so far is on the terminal, and waits for it to go on.
    auto handOver = [&] {
      told = told && write(drawn[1], &byte, 1) == 1 && read(proceed[0], &byte, 1) == 1;
    };
    for (const ConsoleStep& step : steps) {
      if (step.resizeRows != 0) {
        handOver();
        winsize resized{static_cast<unsigned short>(step.resizeRows),
                        static_cast<unsigned short>(step.resizeCols), 0, 0};
        ioctl(STDIN_FILENO, TIOCSWINSZ, &resized);
        raise(SIGWINCH);  // no controlling terminal here to send it
      }
      if (step.change) step.change(screen);
      console.Refresh(screen);
    }
    bool mirrored = console.Active();
    handOver();
    console.Shutdown();
    _exit(told && mirrored ? 0 : 1);
  }
  close(slave);
  close(drawn[1]);
  close(proceed[0]);

  int rows = terminal.rows, cols = terminal.cols;
  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  auto showUpToHandOver = [&] {
    std::string shown;
    bool told = AwaitDrawn(master, drawn[0], shown);
    vterm_input_write(vt, shown.data(), shown.size());
    return told;
  };
  const char go = 1;
  for (const ConsoleStep& step : steps) {
    if (step.resizeRows == 0) continue;
    EXPECT_TRUE(showUpToHandOver());
    rows = step.resizeRows;
    cols = step.resizeCols;
    vterm_set_size(vt, rows, cols);
    EXPECT_EQ(write(proceed[1], &go, 1), 1);
  }
  EXPECT_TRUE(showUpToHandOver());

  ConsoleView view;
  for (int r = 0; r < rows; ++r) {
    std::string text(static_cast<size_t>(cols) * 4, '\0');
    VTermRect rect{r, r + 1, 0, cols};
    text.resize(vterm_screen_get_text(screen, text.data(), text.size(), rect));
    text.erase(text.find_last_not_of(' ') + 1);
    view.lines.push_back(text);
    std::vector<ShownColors> colors;
    for (int c = 0; c < cols; ++c) {
      VTermScreenCell cell{};
      vterm_screen_get_cell(screen, VTermPos{r, c}, &cell);
      colors.push_back(
          {PaletteIndex(cell.fg, false), PaletteIndex(cell.bg, true), cell.attrs.bold != 0});
    }
    view.colors.push_back(std::move(colors));
  }
  vterm_free(vt);

  EXPECT_EQ(write(proceed[1], &go, 1), 1);
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    pollfd p{master, POLLIN, 0};
    char buffer[4096];
    if (poll(&p, 1, 100) > 0 && read(master, buffer, sizeof buffer) <= 0) {
      waitpid(child, &status, 0);
      break;
    }
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  close(master);
  close(drawn[0]);
  close(proceed[1]);
  return view;
}

// Mirrors a local screen on a console of the given size, refreshing after each step, and returns
// the console's lines.
std::vector<std::string> ConsoleLinesAfter(
    int rows, int cols, const std::vector<std::function<void(ScreenModel&)>>& steps) {
  std::vector<ConsoleStep> plain;
  for (const auto& change : steps) plain.push_back({change});
  return ConsoleViewAfter({rows, cols}, plain).lines;
}

// Mirrors a local screen once.
std::vector<std::string> ConsoleLines(int rows, int cols,
                                      const std::function<ScreenModel()>& make) {
  return ConsoleLinesAfter(rows, cols, {[&](ScreenModel& screen) { screen = make(); }});
}

void WriteAt(ScreenModel& screen, int row, int col, const std::string& text) {
  screen.MoveTo(row, col);
  screen.WriteRaw(text);
}

// What the door wrote after its last wait reaches the console before the terminal is given back:
// the status line as it was at the end, not as it was at the last tick.
TEST(NcursesConsole, ThePlatformDrawsTheLastChangesBeforeRestoringTheTerminal) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    ScreenModel screen;
    LinuxPlatform platform;
    platform.Attach(screen);
    int16_t irq = 0;
    platform.callerLink.SerialOpen(0, irq, 8, 0, 1, 0, 0, 0);  // a local session: the sysop's
    WriteAt(screen, 25, 1, "STATUS 1:00");
    platform.clock.Sleep(0);  // a wait: the console is drawn
    bool mirrored = platform.console.Active();
    WriteAt(screen, 25, 1, "ENDED!_0:59");
    platform.Shutdown();
    _exit(mirrored ? 0 : 1);
  }
  close(slave);
  std::string shown;
  char buffer[4096];
  pollfd p{master, POLLIN, 0};
  // Read until the child's end closes the terminal (EIO).
  while (poll(&p, 1, 20000) > 0) {
    ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    shown.append(buffer, static_cast<size_t>(n));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  close(master);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the console was not drawn";
  size_t first = shown.find("STATUS 1:00");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(shown.find("ENDED!_0:59", first), std::string::npos);
}

// A stdio door runs on the caller's terminal (a BBS hands it a pty as its standard input and
// output): the platform writes not one byte to the terminal, the console's set-up codes
// included, until the door knows its caller is elsewhere; a door that ends before that (a
// missing LINKTO or drop file) leaves the caller's screen untouched.
TEST(NcursesConsole, ThePlatformKeepsOffTheTerminalUntilTheCallerIsKnownToBeElsewhere) {
  struct Case {
    const char* what;
    std::function<void(LinuxPlatform&)> learn;
    bool drawn;
  };
  auto open = [](int16_t port, int32_t speed, int16_t kind) {
    return [=](LinuxPlatform& platform) {
      int16_t irq = 0;
      try {
        platform.callerLink.SerialOpen(port, irq, 8, 0, 1, speed, 0, kind);
      } catch (const DoorFailure&) {
        // A link that fails to open: the session would end in the error trap.
      }
    };
  };
  const Case cases[] = {
      {"nothing known yet", [](LinuxPlatform&) {}, false},
      {"link kind 3 in the description",
       [](LinuxPlatform& platform) { platform.callerLink.NoteLinkKind(3); }, false},
      {"the caller on standard input and output", open(1, 0, 3), false},
      {"link kind 3 with port 0: a local session", open(0, 0, 3), true},
      {"link kind 2 in the description",
       [](LinuxPlatform& platform) { platform.callerLink.NoteLinkKind(2); }, true},
      {"a socket that fails to open", open(999, 0, 2), true},
      {"no serial driver answering", open(1, 14400, 1), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int master = -1, slave = -1;
    winsize size{25, 80, 0, 0};
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(slave, 0);
      dup2(slave, 1);
      setenv("TERM", "xterm-256color", 1);
      setenv("LC_ALL", "C.UTF-8", 1);
      ScreenModel screen;
      LinuxPlatform platform;
      platform.Attach(screen);
      WriteAt(screen, 1, 1, "Error Encountered:");
      platform.clock.Sleep(0);  // a wait: a console that may be drawn is drawn
      c.learn(platform);
      platform.clock.Sleep(0);
      bool active = platform.console.Active();
      platform.Shutdown();
      _exit(active ? 1 : 0);
    }
    close(slave);
    std::string shown;
    char buffer[4096];
    pollfd p{master, POLLIN, 0};
    while (poll(&p, 1, 20000) > 0) {
      ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      shown.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    close(master);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.drawn ? 1 : 0) << "whether the console was on";
    if (c.drawn) {
      EXPECT_NE(shown.find("Error Encountered:"), std::string::npos);
    } else {
      EXPECT_EQ(shown, "");
    }
  }
}

// Only what changed is handed to the terminal between refreshes: a cell changed and changed
// back, a line blanked, the status line rewritten, and on a short console the rows shown
// following the cursor, must all end up as the screen is.
TEST(NcursesConsole, RefreshesAfterChangesShowTheScreenAsItIs) {
  std::vector<std::function<void(ScreenModel&)>> steps = {
      [](ScreenModel& s) {
        for (int row = 1; row <= ScreenModel::kScrollRows; ++row) {
          WriteAt(s, row, 1, "row " + std::to_string(row) + " abcdef");
        }
        WriteAt(s, 25, 1, "STATUS 10");
        s.MoveTo(3, 1);
      },
      [](ScreenModel& s) {
        WriteAt(s, 3, 9, "X");
        WriteAt(s, 25, 8, "9 ");
        s.MoveTo(5, 1);
        s.ClearColumns(1, ScreenModel::kCols);
      },
      [](ScreenModel& s) {
        WriteAt(s, 3, 9, "c");  // back as it was before the last refresh but one
        WriteAt(s, 20, 1, "row 20 moved");
      },
  };
  std::vector<std::string> full = ConsoleLinesAfter(25, 80, steps);
  ASSERT_EQ(full.size(), 25u);
  EXPECT_EQ(full[2], "row 3 abcdef");
  EXPECT_EQ(full[4], "");
  EXPECT_EQ(full[19], "row 20 movedf");
  EXPECT_EQ(full[24], "STATUS 9");

  // Ten lines: nine rows that follow the cursor (on row 20 last) and the status line.
  std::vector<std::string> short_ = ConsoleLinesAfter(10, 80, steps);
  ASSERT_EQ(short_.size(), 10u);
  for (int line = 0; line < 9; ++line) {
    int row = 12 + line;
    std::string expected = row == 20 ? "row 20 movedf" : "row " + std::to_string(row) + " abcdef";
    EXPECT_EQ(short_[static_cast<size_t>(line)], expected) << "line " << line;
  }
  EXPECT_EQ(short_[9], "STATUS 9");
}

// Rows 1-24 say which row they are, row 25 stands for the status line; the cursor on the row
// given.
std::function<ScreenModel()> NumberedRows(int cursorRow) {
  return [cursorRow] {
    ScreenModel screen;
    for (int row = 1; row <= ScreenModel::kRows; ++row) {
      screen.MoveTo(row, 1);
      screen.WriteRaw(row == ScreenModel::kRows ? "STATUS" : "row " + std::to_string(row));
    }
    screen.MoveTo(cursorRow, 3);
    return screen;
  };
}

std::string Dump(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) out += "|" + line + "\n";
  return out;
}

struct ConsoleCase {
  const char* label;
  int rows, cols, cursorRow;
  // Console line (from 0) and what it shows.
  std::vector<std::pair<int, std::string>> shows;
};

TEST(NcursesConsole, StatusLineOnTheLastRowOfAnyConsole) {
  const ConsoleCase cases[] = {
      {"80x25", 25, 80, 5, {{0, "row 1"}, {23, "row 24"}, {24, "STATUS"}}},
      {"80x24", 24, 80, 5, {{0, "row 1"}, {22, "row 23"}, {23, "STATUS"}}},
      {"80x24, cursor on row 24", 24, 80, 24, {{0, "row 2"}, {22, "row 24"}, {23, "STATUS"}}},
      {"80x24, cursor on the status row", 24, 80, 25, {{0, "row 2"}, {23, "STATUS"}}},
      {"120x40", 40, 120, 5, {{0, "row 1"}, {24, "STATUS"}, {25, ""}}},
      {"80x10", 10, 80, 3, {{0, "row 1"}, {8, "row 9"}, {9, "STATUS"}}},
  };
  for (const ConsoleCase& c : cases) {
    std::vector<std::string> lines = ConsoleLines(c.rows, c.cols, NumberedRows(c.cursorRow));
    ASSERT_EQ(lines.size(), static_cast<size_t>(c.rows)) << c.label;
    for (const auto& [line, text] : c.shows) {
      EXPECT_EQ(lines[line], text) << c.label << " line " << line << "\n" << Dump(lines);
    }
  }
}

constexpr const char* kNoticeAt60 = "QuillTag: this console has 60 columns; the screen needs 80.";

TEST(NcursesConsole, NarrowConsoleGetsANoticeInsteadOfTheScreen) {
  std::vector<std::string> lines = ConsoleLines(25, 60, NumberedRows(5));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], kNoticeAt60);
  for (size_t line = 1; line < lines.size(); ++line) EXPECT_EQ(lines[line], "") << Dump(lines);
}

struct ResizeCase {
  const char* label;
  int fromRows, fromCols;
  int rows, cols;
  std::vector<std::pair<int, std::string>> shows;  // console line (from 0) and what it shows
};

// A resize redraws at once for the new size, though the screen itself has not changed.
TEST(NcursesConsole, ResizedConsoleIsDrawnAgainForItsNewSize) {
  const ResizeCase cases[] = {
      {"80x25 to 80x24", 25, 80, 24, 80, {{0, "row 1"}, {22, "row 23"}, {23, "STATUS"}}},
      {"80x10 to 80x40", 10, 80, 40, 80, {{0, "row 1"}, {23, "row 24"}, {24, "STATUS"}, {25, ""}}},
      {"80x25 to 60x25", 25, 80, 25, 60, {{0, kNoticeAt60}, {24, ""}}},
      {"60x25 to 80x25", 25, 60, 25, 80, {{0, "row 1"}, {23, "row 24"}, {24, "STATUS"}}},
  };
  for (const ResizeCase& c : cases) {
    std::function<ScreenModel()> numbered = NumberedRows(5);
    ConsoleView view = ConsoleViewAfter(
        {c.fromRows, c.fromCols},
        {{[&](ScreenModel& screen) { screen = numbered(); }}, {{}, c.rows, c.cols}});
    ASSERT_EQ(view.lines.size(), static_cast<size_t>(c.rows)) << c.label;
    for (const auto& [line, text] : c.shows) {
      EXPECT_EQ(view.lines[line], text) << c.label << " line " << line << "\n" << Dump(view.lines);
    }
  }
}

struct GlyphCase {
  std::string cp437;
  const char* shown;  // as UTF-8
};

// Without a UTF-8 locale the console draws CP437's lines and shades with the terminal's own
// line-drawing set and everything else it cannot show as '?'.
TEST(NcursesConsole, LineDrawingStandsInOnATerminalWithoutUtf8) {
  const GlyphCase cases[] = {
      {"plain ASCII ~", "plain ASCII ~"},
      {"\xB3\xBA", "\u2502\u2502"},
      {"\xC4\xCD", "\u2500\u2500"},
      {"\xDA\xC9\xD5\xD6", "\u250C\u250C\u250C\u250C"},
      {"\xBF\xBB\xB7\xB8", "\u2510\u2510\u2510\u2510"},
      {"\xC0\xC8\xD3\xD4", "\u2514\u2514\u2514\u2514"},
      {"\xD9\xBC\xBD\xBE", "\u2518\u2518\u2518\u2518"},
      {"\xC3\xCC\xC6\xC7", "\u251C\u251C\u251C\u251C"},
      {"\xB4\xB9\xB5\xB6", "\u2524\u2524\u2524\u2524"},
      {"\xC2\xCB\xD1\xD2", "\u252C\u252C\u252C\u252C"},
      {"\xC1\xCA\xCF\xD0", "\u2534\u2534\u2534\u2534"},
      {"\xC5\xCE\xD7\xD8", "\u253C\u253C\u253C\u253C"},
      {"\xB0\xB1\xB2", "\u2592\u2592\u2592"},
      {"\xDB\xDC\xDD\xDE\xDF", "#####"},  // the terminal has no block: curses' own stand-in
      {"\x07\xF9\xFA\xFE", "\u00B7\u00B7\u00B7\u00B7"},
      {"\xF8\xF1", "\u00B0\u00B1"},
      {"a\xFF\0z"s, "a  z"},
      {"\x82\x01\xE1\x7F", "????"},
  };
  ConsoleView view = ConsoleViewAfter({25, 80, "xterm-256color", "C"}, {{[&](ScreenModel& s) {
                                        int row = 1;
                                        for (const GlyphCase& c : cases) {
                                          s.MoveTo(row++, 1);
                                          s.WriteRaw(c.cp437);
                                        }
                                      }}});
  ASSERT_EQ(view.lines.size(), 25u);
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(view.lines[i], cases[i].shown) << ::testing::PrintToString(cases[i].cp437);
  }
}

struct PaletteCase {
  const char* term;
  const char* text;
  std::vector<ShownColors> colors;
};

// The screen's sixteen foreground colours on a terminal with eight: the light ones are drawn
// bold in their dark colour, and a cell whose colour pair the terminal cannot hold keeps its
// background. Bright backgrounds (F, G) show bright where the terminal has sixteen colours, in
// their base colour where it has eight.
TEST(NcursesConsole, ColoursOnTerminalsWithSixteenAndWithEight) {
  const Cell cells[] = {{'A', 14, 1}, {'B', 7, 0},  {'C', 7, 7}, {'D', 15, 7},
                        {'E', 9, 6},  {'F', 1, 14}, {'G', 15, 9}};
  const PaletteCase cases[] = {
      {"xterm-256color",
       "ABCDEFG",
       {{11, 4, false},
        {7, 0, false},
        {7, 7, false},
        {15, 7, false},
        {12, 3, false},
        {4, 11, false},
        {15, 12, false}}},
      {"xterm",
       "AB  EFG",
       {{3, 4, true},
        {7, 0, false},
        {0, 7, false},
        {0, 7, true},
        {4, 3, true},
        {4, 3, false},
        {7, 4, true}}},
  };
  for (const PaletteCase& c : cases) {
    ConsoleView view = ConsoleViewAfter({25, 80, c.term}, {{[&](ScreenModel& s) {
                                          for (const Cell& cell : cells) {
                                            s.SetColors(cell.fore, cell.back);
                                            s.WriteGlyph(cell.ch);
                                          }
                                        }}});
    ASSERT_EQ(view.lines.size(), 25u) << c.term;
    EXPECT_EQ(view.lines[0], c.text) << c.term;
    for (size_t i = 0; i < c.colors.size(); ++i) {
      const ShownColors& got = view.colors[0][i];
      EXPECT_EQ(got, c.colors[i]) << c.term << " cell " << i << ": " << got.fore << "/" << got.back
                                  << (got.bold ? " bold" : "");
    }
  }
}

// BBS art often starts by clearing the screen: on an 80x24 console the status line stays whole.
TEST(NcursesConsole, BackdropThatClearsTheScreenKeepsTheStatusLine) {
  std::vector<std::string> lines = ConsoleLines(24, 80, [] {
    testing::TestDoor door;
    Session& s = door.session;
    s.local.StatusOn = 1;
    s.caller.UserName = "Marla Pennington";
    s.caller.MinutesLeft = 42;
    s.caller.SecondsLeft = 7;
    ClearAndStatus(s.output, s.caller, s.ProgramVersion);
    PrintColor(s.output, "`3old text");
    PrintColor(s.output, "\x1b[2J\x1b[1;1H\x1b[0;1;33mBACKDROP\x1b[22;9H");
    return s.local.screen;
  });
  ASSERT_EQ(lines.size(), 24u);
  EXPECT_EQ(lines[0], "BACKDROP") << Dump(lines);
  EXPECT_EQ(lines[23],
            "\u2588\u2593\u2592\u2591 QuillTag 1.0b   \u2502 Marla Pennington       \u2502 "
            "Mins: 42:07     \u2502 By Orin T.\u2591\u2592\u2593\u2588")
      << Dump(lines);
}

}  // namespace
}  // namespace quilltag
