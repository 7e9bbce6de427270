#include "term/file_display.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "term/memoized_output.h"
#include "term/output.h"

namespace quilltag {
namespace {

constexpr int kEndOfFile = -1;
// A long line goes out in pieces of about this many bytes, so that a backdrop of one endless
// line (up to the cap) never has its whole converted text in memory at once.
constexpr size_t kPieceBytes = 4096;
constexpr int kCtrlZ = 26;
constexpr int kLineFeed = 10;

// Reads a text file as DOS did: lines end at CR (a LF right after it belongs to the line end),
// zero bytes are left out and a Ctrl-Z ends the file.
class TextLineReader {
 public:
  TextLineReader(int fd, const std::string& name) : fd_(fd), name_(name) {}

  bool AtEnd() { return Peek() == kEndOfFile; }

  std::string ReadLine() {
    std::string line;
    for (;;) {
      if (ended_ || (pos_ == size_ && !Fill())) return line;
      // The bytes up to the next one that needs a look of its own go in as one piece.
      size_t plainEnd = PlainEnd();
      line.append(reinterpret_cast<const char*>(buffer_.data()) + pos_, plainEnd - pos_);
      pos_ = plainEnd;
      if (pos_ == size_) continue;
      int c = Next();
      if (c == kEndOfFile) return line;
      if (c == kCarriageReturn) {
        if (Peek() == kLineFeed) Next();
        return line;
      }
      line += static_cast<char>(c);
    }
  }

 private:
  // Where the bytes from pos_ that need no look of their own end: at the next zero byte, Ctrl-Z
  // or carriage return, or the end of the buffer.
  size_t PlainEnd() const {
    const unsigned char* from = buffer_.data() + pos_;
    size_t end = size_ - pos_;
    for (int special : {int{kCarriageReturn}, 0, kCtrlZ}) {
      const void* hit = std::memchr(from, special, end);
      if (hit != nullptr) end = static_cast<size_t>(static_cast<const unsigned char*>(hit) - from);
    }
    return pos_ + end;
  }

  // The next byte that counts, without taking it: zero bytes skipped, Ctrl-Z the end.
  int Peek() {
    for (;;) {
      if (ended_) return kEndOfFile;
      if (pos_ == size_ && !Fill()) return kEndOfFile;
      unsigned char c = buffer_[pos_];
      if (c == 0) {
        ++pos_;
        continue;
      }
      if (c == kCtrlZ) {
        ended_ = true;
        return kEndOfFile;
      }
      return c;
    }
  }

  int Next() {
    int c = Peek();
    if (c != kEndOfFile) ++pos_;
    return c;
  }

  bool Fill() {
    ssize_t got;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) throw DoorFailure("read " + name_ + ": " + std::strerror(errno));
    pos_ = 0;
    size_ = static_cast<size_t>(got);
    if (size_ > left_) throw DoorFailure(name_ + ": larger than " + CapText(kBackdropCap));
    left_ -= size_;
    if (size_ > 0) return true;
    ended_ = true;
    return false;
  }

  int fd_;
  const std::string& name_;
  // Bytes the file may still hold: a file that grows while it is shown ends the step too.
  size_t left_ = kBackdropCap;
  // A backdrop is a few KB: one block holds most of it.
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(8 * 1024);
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ended_ = false;
};

bool IsLetter(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Where the piece of a long line that starts at `from` ends: kPieceBytes on, at the first point
// where a cut changes nothing the caller or the local screen sees. That is not between a backquote
// and its code character, not inside an escape sequence (the local screen reads one sequence per
// call), and not right before a lone backquote ending the line (the whole line drops it, a piece
// of its own would show it).
size_t PieceEnd(std::string_view line, size_t from) {
  if (line.size() - from <= kPieceBytes) return line.size();
  bool inSequence = false;
  size_t i = from;
  const size_t bound = from + kPieceBytes;
  while (i < line.size()) {
    if (!inSequence) {
      // Before the bound, bytes that are neither a backquote nor an escape change nothing.
      size_t stop = std::min(bound, line.size());
      while (i < stop && line[i] != '`' && line[i] != 27) ++i;
      if (i >= line.size()) break;
      if (i >= bound && line.substr(i) != "`") return i;
    }
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c == '`' && i + 1 < line.size()) {
      i += 2;  // a colour code becomes a whole sequence of its own, ending any open one
      inSequence = false;
    } else {
      if (c == 27) {
        inSequence = true;
      } else if (inSequence && IsLetter(c)) {
        inSequence = false;
      }
      ++i;
    }
    if (i - from >= kPieceBytes && !inSequence && i < line.size() && line.substr(i) != "`") {
      return i;
    }
  }
  return line.size();
}

}  // namespace

void ShowFile(CallerOutput& out, const std::string& fileName) {
  FileHandle file = OpenRegularFile(fileName);
  CheckedSize(file.Get(), fileName, kBackdropCap);
  TextLineReader reader(file.Get(), fileName);
  // A backdrop is the same bytes on the same cleared screen at every redraw: what they did to the
  // local screen is kept rather than interpreted again.
  MemoizedOutput output(out);
  for (;;) {
    out.poll.Poll();
    if (reader.AtEnd()) break;
    std::string line = reader.ReadLine();
    size_t from = 0;
    do {
      size_t end = PieceEnd(line, from);
      output.Print(std::string_view(line).substr(from, end - from));
      from = end;
    } while (from < line.size());
    out.poll.CheckCarrier();
  }
  output.Finish();
  out.poll.Poll();
}

}  // namespace quilltag
