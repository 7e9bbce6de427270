#include "platform/linux/ncurses_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/linux/linux_clock.h"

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

}  // namespace
}  // namespace quilltag
