#include "platform/linux/ncurses_console.h"

#include <curses.h>
#include <langinfo.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstring>
#include <type_traits>

#include "platform/cp437.h"
#include "platform/linux/curses_terminal_modes.h"
#include "platform/linux/key_map.h"

namespace quilltag {
namespace {

// The PC palette's first eight colours in curses numbering.
constexpr short kCursesColor[8] = {COLOR_BLACK, COLOR_BLUE,    COLOR_GREEN,  COLOR_CYAN,
                                   COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

// The colour pair of a foreground and background, with `backs` backgrounds (8 or 16) in use.
short PairNumber(int fore, int back, int backs) {
  return static_cast<short>(1 + fore * backs + back);
}

// The curses colour of a screen colour 0-15: the eight base colours, then the same eight bright.
short CursesColor(int color) {
  return static_cast<short>(color < 8 ? kCursesColor[color] : kCursesColor[color - 8] + 8);
}

// An ASCII or line-drawing stand-in for a terminal that cannot show Unicode.
chtype AsciiGlyph(uint8_t ch) {
  if (ch >= 32 && ch < 127) return ch;
  switch (ch) {
    case 0xB3:
    case 0xBA:
      return ACS_VLINE;
    case 0xC4:
    case 0xCD:
      return ACS_HLINE;
    case 0xDA:
    case 0xC9:
    case 0xD5:
    case 0xD6:
      return ACS_ULCORNER;
    case 0xBF:
    case 0xBB:
    case 0xB7:
    case 0xB8:
      return ACS_URCORNER;
    case 0xC0:
    case 0xC8:
    case 0xD3:
    case 0xD4:
      return ACS_LLCORNER;
    case 0xD9:
    case 0xBC:
    case 0xBD:
    case 0xBE:
      return ACS_LRCORNER;
    case 0xC3:
    case 0xCC:
    case 0xC6:
    case 0xC7:
      return ACS_LTEE;
    case 0xB4:
    case 0xB9:
    case 0xB5:
    case 0xB6:
      return ACS_RTEE;
    case 0xC2:
    case 0xCB:
    case 0xD1:
    case 0xD2:
      return ACS_TTEE;
    case 0xC1:
    case 0xCA:
    case 0xCF:
    case 0xD0:
      return ACS_BTEE;
    case 0xC5:
    case 0xCE:
    case 0xD7:
    case 0xD8:
      return ACS_PLUS;
    case 0xB0:
    case 0xB1:
    case 0xB2:
      return ACS_CKBOARD;
    case 0xDB:
    case 0xDC:
    case 0xDD:
    case 0xDE:
    case 0xDF:
      return ACS_BLOCK;
    case 0x07:
    case 0xF9:
    case 0xFA:
    case 0xFE:
      return ACS_BULLET;
    case 0xF8:
      return ACS_DEGREE;
    case 0xF1:
      return ACS_PLMINUS;
    case 0x00:
    case 0xFF:
      return ' ';
    default:
      return '?';
  }
}

// A terminal resize: ncurses takes it in at its next key read, so the next refresh reads keys.
volatile sig_atomic_t g_resized = 0;
struct sigaction g_cursesWinch {};

void OnResizeSignal(int sig, siginfo_t* info, void* context) {
  g_resized = 1;
  if ((g_cursesWinch.sa_flags & SA_SIGINFO) != 0) {
    if (g_cursesWinch.sa_sigaction != nullptr) g_cursesWinch.sa_sigaction(sig, info, context);
  } else if (g_cursesWinch.sa_handler != SIG_DFL && g_cursesWinch.sa_handler != SIG_IGN) {
    g_cursesWinch.sa_handler(sig);
  }
}

int FirstShownRow(int shownRows, int cursorRow) {
  // The rows that scroll show the cursor's row when they can, cut at the bottom otherwise.
  int last = ScreenModel::kScrollRows - shownRows + 1;
  if (cursorRow > ScreenModel::kScrollRows) return last;
  return std::clamp(cursorRow - shownRows + 1, 1, last);
}

}  // namespace

NcursesConsole::NcursesConsole() : stdoutIsTerminal_(isatty(STDOUT_FILENO) != 0) {}

bool NcursesConsole::EnsureStarted() {
  if (state_ == State::kActive) return true;
  if (state_ == State::kHeadless || held_) return false;
  state_ = State::kHeadless;
  if (!isatty(STDOUT_FILENO)) return false;

  std::setlocale(LC_CTYPE, "");
  utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  // On this raw terminal no key raises SIGTSTP. Ignored, it also keeps the terminal library
  // from adding a handler of its own, and with it two signal calls around every refresh.
  struct sigaction tstp {};
  if (sigaction(SIGTSTP, nullptr, &tstp) == 0 && tstp.sa_handler == SIG_DFL) {
    signal(SIGTSTP, SIG_IGN);
    restoreTstp_ = true;
  }
  SCREEN* screen = newterm(nullptr, stdout, stdin);
  if (screen == nullptr) {
    RestoreTstp();
    return false;
  }
  terminal_ = screen;
  set_term(screen);
  SetConsoleTerminalModes();
  hasColors_ = has_colors();
  if (hasColors_) {
    StartConsoleColors();
    sixteenColors_ = COLORS >= 16 && COLOR_PAIRS > PairNumber(15, 7, 8);
    // Bright backgrounds (BBS art's 100-107, reverse video of a bright colour) where the
    // terminal has the pairs for them; elsewhere they show in their base colour.
    backs_ = sixteenColors_ && COLOR_PAIRS > PairNumber(15, 15, 16) ? 16 : 8;
    int fores = sixteenColors_ ? 16 : 8;
    for (int f = 0; f < fores; ++f) {
      for (int b = 0; b < backs_; ++b) {
        if (PairNumber(f, b, backs_) >= COLOR_PAIRS) continue;
        init_pair(PairNumber(f, b, backs_), CursesColor(f), CursesColor(b));
      }
    }
  }
  // The terminal library's own resize handler stays, run from ours.
  struct sigaction winch {};
  winch.sa_sigaction = OnResizeSignal;
  winch.sa_flags = SA_SIGINFO;
  sigemptyset(&winch.sa_mask);
  sigaction(SIGWINCH, &winch, &g_cursesWinch);
  keysFromFd_ = isatty(STDIN_FILENO) != 0;
  state_ = State::kActive;
  active_ = true;
  forceRedraw_ = true;
  return true;
}

void NcursesConsole::RestoreTstp() {
  if (restoreTstp_) signal(SIGTSTP, SIG_DFL);
  restoreTstp_ = false;
}

void NcursesConsole::Shutdown() {
  if (state_ != State::kActive) {
    state_ = State::kHeadless;
    return;
  }
  sigaction(SIGWINCH, &g_cursesWinch, nullptr);
  endwin();
  delscreen(static_cast<SCREEN*>(terminal_));
  RestoreTstp();
  terminal_ = nullptr;
  state_ = State::kHeadless;
  active_ = false;
  keysFromFd_ = false;
}

bool NcursesConsole::WritePlainLine(std::string_view line) {
  if (state_ != State::kUnstarted || !held_ || !stdoutIsTerminal_) return false;
  std::setlocale(LC_CTYPE, "");
  bool utf8 = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
  std::string text;
  for (char c : line) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 32 || byte == 127) {
      text += ' ';
    } else if (byte < 128) {
      text += c;
    } else if (utf8) {
      AppendUtf8(text, Cp437ToUnicode(byte));
    } else {
      text += '?';
    }
  }
  // A terminal that turns a line feed into CR LF itself gets the line feed alone.
  termios modes{};
  bool addsReturn = tcgetattr(STDOUT_FILENO, &modes) == 0 && (modes.c_oflag & OPOST) != 0 &&
                    (modes.c_oflag & ONLCR) != 0;
  text += addsReturn ? "\n" : "\r\n";
  std::string_view rest = text;
  while (!rest.empty()) {
    ssize_t wrote = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    rest.remove_prefix(static_cast<size_t>(wrote));
  }
  return true;
}

void NcursesConsole::SetCallerOwnsStdio() {
  Shutdown();
}

void NcursesConsole::Refresh(const ScreenModel& screen) {
  if (!EnsureStarted()) return;
  // Reading keys also takes in a resize, which asks for a full redraw.
  if (queued_.empty() && KeysMayWait()) FetchKey();
  if (!forceRedraw_ && screen.Generation() == drawnGeneration_) return;
  Draw(screen);
}

void NcursesConsole::Draw(const ScreenModel& screen) {
  if (forceRedraw_) {
    erase();
    clearok(stdscr, TRUE);
    ForgetShownLines();
    shownCursorLine_ = -1;
  }
  if (COLS < ScreenModel::kCols) {
    DrawNarrowNotice();
    ForgetShownLines();
    shownCursorLine_ = -1;
  } else {
    // On a console of fewer than 25 rows the status line takes the last one and the rows above
    // it show as much of rows 1-24 as fits.
    int shown = std::min(LINES - 1, ScreenModel::kScrollRows);
    int first = shown < ScreenModel::kScrollRows ? FirstShownRow(shown, screen.Row()) : 1;
    changedLines_ = false;
    for (int r = 0; r < shown; ++r) DrawRow(screen, first + r, r);
    int statusLine = std::min(LINES, ScreenModel::kRows) - 1;
    if (statusLine >= 0) DrawRow(screen, ScreenModel::kRows, statusLine);
    int cursorLine = screen.Row() == ScreenModel::kRows ? statusLine : screen.Row() - first;
    bool cursorShown = screen.Row() == ScreenModel::kRows ? statusLine >= 0
                                                          : cursorLine >= 0 && cursorLine < shown;
    if (!cursorShown) cursorLine = -1;
    bool cursorMoved = cursorLine != shownCursorLine_ || screen.Col() != shownCursorCol_;
    if (!changedLines_ && !cursorMoved && !forceRedraw_) {
      drawnGeneration_ = screen.Generation();
      return;  // the same cells rewritten: the terminal already shows them
    }
    if (cursorShown) move(cursorLine, screen.Col() - 1);
    if (forceRedraw_ || cursorShown != (shownCursorLine_ >= 0)) curs_set(cursorShown ? 1 : 0);
    shownCursorLine_ = cursorLine;
    shownCursorCol_ = screen.Col();
  }
  refresh();
  drawnGeneration_ = screen.Generation();
  forceRedraw_ = false;
}

void NcursesConsole::DrawNarrowNotice() {
  erase();
  std::string notice =
      "QuillTag: this console has " + std::to_string(COLS) + " columns; the screen needs 80.";
  mvaddnstr(0, 0, notice.c_str(), COLS);
  curs_set(0);
}

void NcursesConsole::DrawRow(const ScreenModel& screen, int row, int line) {
  auto index = static_cast<size_t>(line);
  auto& shown = shownCells_[index];
  const Cell* cells = &screen.At(row, 1);
  bool known = shownValid_[index];
  // A row unchanged since it was drawn is passed over unread: a tick changes one row of 25.
  bool sameRow = known && shownRows_[index] == row;
  if (sameRow && shownStamps_[index] == screen.RowStamp(row)) return;
  shownRows_[index] = row;
  shownStamps_[index] = screen.RowStamp(row);
  static_assert(std::has_unique_object_representations_v<Cell>);
  if (known && std::memcmp(shown.data(), cells, sizeof(Cell) * shown.size()) == 0) return;
  shownValid_[index] = true;
  changedLines_ = true;
  bool colors = hasColors_;
  for (int c = 1; c <= ScreenModel::kCols; ++c) {
    const Cell& cell = screen.At(row, c);
    Cell& was = shown[static_cast<size_t>(c - 1)];
    if (known && was == cell) continue;  // only the cells that changed go to ncurses
    was = cell;
    int fore = cell.fore & 15;
    int back = cell.back & (backs_ - 1);
    uint8_t ch = cell.ch;
    attr_t attr = A_NORMAL;
    if (!sixteenColors_ && fore >= 8) {
      attr |= A_BOLD;
      fore -= 8;
    }
    short pair = colors ? PairNumber(fore, back, backs_) : 0;
    if (pair >= COLOR_PAIRS) {
      // Too few colour pairs for this one (light gray on light gray with 64 pairs): keep the
      // background, which is what such a cell mostly shows.
      ch = ' ';
      pair = PairNumber(0, back, backs_);
    }
    if (utf8_) {
      wchar_t text[2] = {static_cast<wchar_t>(Cp437ToUnicode(ch)), 0};
      cchar_t glyph;
      setcchar(&glyph, text, attr, pair, nullptr);
      mvadd_wch(line, c - 1, &glyph);
    } else {
      mvaddch(line, c - 1, AsciiGlyph(ch) | attr | COLOR_PAIR(pair));
    }
  }
}

bool NcursesConsole::KeysMayWait() {
  if (g_resized != 0) {
    g_resized = 0;
    keysMayWait_ = true;
  }
  return keysMayWait_;
}

bool NcursesConsole::FetchKey() {
  if (!EnsureStarted() || !keysFromFd_) return false;
  for (;;) {
    wint_t code = 0;
    int kind = get_wch(&code);
    if (kind == ERR) {
      keysMayWait_ = false;
      return false;
    }
    if (kind == KEY_CODE_YES && code == KEY_RESIZE) {
      forceRedraw_ = true;
      continue;
    }
    std::string key = TranslateCursesKey(static_cast<int>(code), kind == KEY_CODE_YES);
    if (key.empty()) continue;
    queued_.push_back(std::move(key));
    return true;
  }
}

std::string NcursesConsole::ReadKey() {
  if (queued_.empty() && (!KeysMayWait() || !FetchKey())) return {};
  std::string key = std::move(queued_.front());
  queued_.pop_front();
  // Keys ncurses has already taken from the terminal would not wake the wait's poll: keep the
  // next one here, where HasBufferedInput sees it.
  if (queued_.empty()) FetchKey();
  return key;
}

}  // namespace quilltag
