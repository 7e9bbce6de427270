#include "platform/linux/ncurses_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/linux/linux_clock.h"
#include "term/output.h"
#include "term/status_line.h"

namespace quilltag {
namespace {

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

// Mirrors a local screen on a console of the given size (a pty), refreshing after each step
// changes the screen, and returns the console's lines as a terminal emulator of that size shows
// them, trailing blanks removed.
std::vector<std::string> ConsoleLinesAfter(
    int rows, int cols, const std::vector<std::function<void(ScreenModel&)>>& steps) {
  int master = -1, slave = -1;
  winsize size{static_cast<unsigned short>(rows), static_cast<unsigned short>(cols), 0, 0};
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
  int drawn[2], finish[2];
  if (pipe(drawn) != 0 || pipe(finish) != 0) return {};
  pid_t child = fork();
  if (child == 0) {
    dup2(slave, 0);
    dup2(slave, 1);
    setenv("TERM", "xterm-256color", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    ScreenModel screen;
    NcursesConsole console;
    for (const auto& step : steps) {
      step(screen);
      console.Refresh(screen);
    }
    bool mirrored = console.Active();
    char done = 1;
    bool told = write(drawn[1], &done, 1) == 1;
    read(finish[0], &done, 1);
    console.Shutdown();
    _exit(told && mirrored ? 0 : 1);
  }
  close(slave);
  close(drawn[1]);
  close(finish[0]);
  std::string shown;
  pollfd waits[2] = {{master, POLLIN, 0}, {drawn[0], POLLIN, 0}};
  while (poll(waits, 2, 20000) > 0 && (waits[1].revents & (POLLIN | POLLHUP)) == 0) {
    Drain(master, shown);
  }
  Drain(master, shown);

  VTerm* vt = vterm_new(rows, cols);
  vterm_set_utf8(vt, 1);
  VTermScreen* screen = vterm_obtain_screen(vt);
  vterm_screen_reset(screen, 1);
  vterm_input_write(vt, shown.data(), shown.size());
  std::vector<std::string> lines;
  for (int r = 0; r < rows; ++r) {
    std::string text(static_cast<size_t>(cols) * 4, '\0');
    VTermRect rect{r, r + 1, 0, cols};
    text.resize(vterm_screen_get_text(screen, text.data(), text.size(), rect));
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(text);
  }
  vterm_free(vt);

  char go = 1;
  EXPECT_EQ(write(finish[1], &go, 1), 1);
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
  close(finish[1]);
  return lines;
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

TEST(NcursesConsole, NarrowConsoleGetsANoticeInsteadOfTheScreen) {
  std::vector<std::string> lines = ConsoleLines(25, 60, NumberedRows(5));
  ASSERT_EQ(lines.size(), 25u);
  EXPECT_EQ(lines[0], "QuillTag: this console has 60 columns; the screen needs 80.");
  for (size_t line = 1; line < lines.size(); ++line) EXPECT_EQ(lines[line], "") << Dump(lines);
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
    ClearAndStatus(s);
    PrintColor(s, "`3old text");
    PrintColor(s, "\x1b[2J\x1b[1;1H\x1b[0;1;33mBACKDROP\x1b[22;9H");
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
