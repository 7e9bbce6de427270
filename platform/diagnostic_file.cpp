#include "platform/diagnostic_file.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/bounded_file.h"
#include "platform/file_io.h"
#include "platform/log_text.h"

namespace quilltag {
namespace {

constexpr size_t kMaxNameBytes = 64;
constexpr size_t kMaxEventBytes = 400;
// Another node holds the lock only for one append: it is asked for again this often, this many
// times, before the line is given up rather than hold the door.
constexpr long kLockRetryNanoseconds = 10'000'000;
constexpr int kLockTries = 50;

std::string Clean(std::string_view text, size_t maxBytes) {
  return CleanLogText(text, maxBytes);
}

bool LockWithin(int fd, int operation) {
  for (int tries = 0; tries < kLockTries; ++tries) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    timespec pause{0, kLockRetryNanoseconds};
    nanosleep(&pause, nullptr);
  }
  return false;
}

bool SameFile(int a, int b) {
  struct stat sa {
  }, sb{};
  return fstat(a, &sa) == 0 && fstat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

// Standard error is free for the sysop unless it is the caller's link, or the terminal that the
// local screen is mirrored on (a line there would change what the sysop's screen shows). Before
// the link is open, and whatever the link turns out to be, standard error that is the same open
// file as standard input or output (a terminal, a socket, a pipe, a FIFO) may be a stdio caller's:
// a line there would be the caller's first bytes. A regular file (a log the BBS keeps) is free.
bool StandardErrorIsFree(const SerialKit* link) {
  if (fcntl(STDERR_FILENO, F_GETFD) < 0) return false;
  if (link != nullptr && link->IsLinkDescriptor(STDERR_FILENO)) return false;
  struct stat err {};
  if (fstat(STDERR_FILENO, &err) != 0) return false;
  if (S_ISREG(err.st_mode)) return true;
  return !SameFile(STDERR_FILENO, STDIN_FILENO) && !SameFile(STDERR_FILENO, STDOUT_FILENO);
}

void WriteIfRoom(int fd, std::string_view text) {
  pollfd p{fd, POLLOUT, 0};
  if (poll(&p, 1, 0) != 1 || (p.revents & POLLOUT) == 0) return;
  [[maybe_unused]] ssize_t n = write(fd, text.data(), text.size());
}

namespace {

// The last whole lines of content that, with room bytes more, stay within limit.
std::string_view NewestLines(std::string_view content, size_t limit, size_t room) {
  if (room >= limit) return {};
  size_t keep = limit - room;
  if (content.size() <= keep) return content;
  std::string_view tail = content.substr(content.size() - keep);
  size_t lineStart = tail.find('\n');
  return lineStart == std::string_view::npos ? std::string_view{} : tail.substr(lineStart + 1);
}

}  // namespace

std::string DiagnosticLineFor(Clock& clock, const DiagnosticWho& who, std::string_view event) {
  std::string line = clock.DateText() + " " + clock.TimeText();
  line += " node " + std::to_string(who.node);
  line += " " + Clean(who.wallName, kMaxNameBytes);
  // An event that is no caller's (the mail side, the sysop's tool) names none.
  if (who.caller) line += " \"" + Clean(*who.caller, kMaxNameBytes) + "\"";
  line += ": ";
  line += Clean(event, kMaxEventBytes);
  return line;
}

namespace {

// Writes lines at the descriptor's position, which is at offset. A write cut short (a full
// disk) is taken back to the end of the last whole line written, so that the next line never
// lands glued onto a piece of this one.
bool WriteWholeLines(int fd, size_t offset, std::string_view lines, const std::string& path) {
  try {
    WriteAll(fd, lines, path);
    return true;
  } catch (const std::exception&) {
    struct stat st {};
    size_t written = 0;
    if (fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) > offset) {
      written = std::min(lines.size(), static_cast<size_t>(st.st_size) - offset);
    }
    size_t lastEnd = lines.substr(0, written).rfind('\n');
    size_t whole = lastEnd == std::string_view::npos ? 0 : lastEnd + 1;
    if (ftruncate(fd, static_cast<off_t>(offset + whole)) != 0) {
      // Nothing more can be done when even the truncation fails.
    }
    return false;
  }
}

}  // namespace

bool AppendCapped(const std::string& path, std::string_view line, size_t cap) {
  std::string problem;
  FileHandle file = TryOpenRegularFile(path, O_RDWR | O_CREAT, 0666, problem);
  if (!file.IsOpen()) return false;
  struct stat st {};
  if (!LockWithin(file.Get(), LOCK_EX)) return false;
  // Under the lock: the size now, not the size when the file was opened.
  if (fstat(file.Get(), &st) != 0) return false;
  size_t size = static_cast<size_t>(st.st_size);
  try {
    if (size + line.size() <= cap) {
      if (lseek(file.Get(), 0, SEEK_END) < 0) return false;
      return WriteWholeLines(file.Get(), size, line, path);
    }
    // Room for a quarter of the cap is made at once, so the file is not rewritten every time.
    size_t readFrom = size > cap ? size - cap : 0;
    if (lseek(file.Get(), static_cast<off_t>(readFrom), SEEK_SET) < 0) return false;
    std::string content = ReadToEnd(file.Get(), cap);
    std::string kept(NewestLines(content, cap - cap / 4, line.size()));
    kept.append(line.substr(0, cap));
    if (ftruncate(file.Get(), 0) != 0 || lseek(file.Get(), 0, SEEK_SET) < 0) return false;
    return WriteWholeLines(file.Get(), 0, kept, path);
  } catch (const std::exception&) {
    return false;
  }
}

bool ReadDiagnosticLog(const std::string& path, std::string& content, size_t cap) {
  std::string problem;
  // A file that is not a regular file leaves errno EINVAL.
  FileHandle file = TryOpenRegularFile(path, O_RDONLY, 0, problem);
  if (!file.IsOpen()) return false;
  struct stat st {};
  // A writer holds the lock for one append; without the lock the read may only miss that line.
  bool locked = ::flock(file.Get(), LOCK_SH | LOCK_NB) == 0;
  if (fstat(file.Get(), &st) != 0) return false;
  size_t size = static_cast<size_t>(st.st_size);
  size_t from = size > 2 * cap ? size - 2 * cap : 0;
  if (lseek(file.Get(), static_cast<off_t>(from), SEEK_SET) < 0) return false;
  try {
    content = ReadToEnd(file.Get(), 2 * cap);
  } catch (const std::exception&) {
    return false;
  }
  if (locked) ::flock(file.Get(), LOCK_UN);
  if (from > 0) {
    size_t lineStart = content.find('\n');
    content.erase(0, lineStart == std::string::npos ? content.size() : lineStart + 1);
  }
  return true;
}

void WriteDiagnosticText(const std::string& line, const SerialKit* link, SystemLog& systemLog) {
  try {
    if (!AppendCapped(kDiagnosticLogName, line, kDiagnosticLogCap)) {
      std::string_view text = line;
      if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
      systemLog.Write(text);
    }
    if (StandardErrorIsFree(link)) WriteIfRoom(STDERR_FILENO, "quilltag: " + line);
  } catch (...) {
    // A diagnostic must never become a failure.
  }
}

void WriteDiagnosticFor(Clock& clock, const DiagnosticWho& who, std::string_view event) {
  try {
    WriteDiagnosticText(DiagnosticLineFor(clock, who, event) + "\n", nullptr);
  } catch (...) {
    // A diagnostic must never become a failure.
  }
}

}  // namespace quilltag
