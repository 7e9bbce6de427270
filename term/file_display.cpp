#include "term/file_display.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string_view>
#include <vector>

#include "platform/bounded_file.h"
#include "platform/failure.h"
#include "term/memoized_output.h"
#include "term/output.h"

namespace quilltag {
namespace {

// A long line goes out in pieces of about this many bytes, so that a backdrop of one endless
// line (up to the cap) never has its whole converted text in memory at once.
constexpr size_t kPieceBytes = 4096;
constexpr char kCtrlZ = 26;
constexpr char kLineFeed = 10;
constexpr char kReturn = 13;

// Reads a text file's bytes as DOS did: lines end at CR (a LF right after it belongs to the line
// end), zero bytes are left out and a Ctrl-Z ends the file.
class TextLineReader {
 public:
  explicit TextLineReader(std::string_view bytes)
      : bytes_(bytes.substr(0, std::min(bytes.size(), bytes.find(kCtrlZ)))) {}

  bool AtEnd() {
    SkipZeros();
    return pos_ == bytes_.size();
  }

  // The next line, valid until the next call.
  std::string_view ReadLine() {
    line_.clear();
    while (pos_ < bytes_.size()) {
      size_t stop = std::min(Find(kReturn, nextReturn_), Find('\0', nextZero_));
      if (line_.empty() && stop < bytes_.size() && bytes_[stop] == kReturn) {
        // A line without zero bytes in it: no copy.
        std::string_view line = bytes_.substr(pos_, stop - pos_);
        EndLineAt(stop);
        return line;
      }
      line_.append(bytes_.substr(pos_, stop - pos_));
      pos_ = stop;
      if (pos_ == bytes_.size()) break;
      if (bytes_[pos_] == '\0') {
        ++pos_;
        continue;
      }
      EndLineAt(pos_);
      break;
    }
    return line_;
  }

 private:
  // Where the next byte c is at or after pos_ (the end when there is none), found once and kept
  // in `at` until the reading has passed it.
  size_t Find(char c, size_t& at) const {
    if (at < pos_ || at == kUnknown) {
      const void* hit = std::memchr(bytes_.data() + pos_, c, bytes_.size() - pos_);
      at = hit == nullptr ? bytes_.size()
                          : static_cast<size_t>(static_cast<const char*>(hit) - bytes_.data());
    }
    return at;
  }

  // Takes the CR at `cr` and a LF right after it (zero bytes between do not count).
  void EndLineAt(size_t cr) {
    pos_ = cr + 1;
    SkipZeros();
    if (pos_ < bytes_.size() && bytes_[pos_] == kLineFeed) ++pos_;
  }

  void SkipZeros() {
    while (pos_ < bytes_.size() && bytes_[pos_] == '\0') ++pos_;
  }

  static constexpr size_t kUnknown = static_cast<size_t>(-1);
  std::string_view bytes_;
  size_t pos_ = 0;
  mutable size_t nextReturn_ = kUnknown;
  mutable size_t nextZero_ = kUnknown;
  std::string line_;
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

// What of a file cut short by a failed read is shown before the failure: its whole lines, those
// ended by a carriage return. A Ctrl-Z among them ends the file there, so the failed read is
// never reached: false then.
bool CutToWholeLines(std::string_view& bytes) {
  if (bytes.find(kCtrlZ) != std::string_view::npos) return false;
  size_t lastReturn = bytes.rfind(kReturn);
  bytes =
      lastReturn == std::string_view::npos ? std::string_view() : bytes.substr(0, lastReturn + 1);
  return true;
}

}  // namespace

void ShowFile(CallerOutput& out, const std::string& fileName) {
  // A backdrop is the same bytes on the same cleared screen at every redraw: what they did to the
  // local screen is kept rather than interpreted again.
  MemoizedOutput output(out);
  ShowFileThrough(out, fileName, output);
  output.Finish();
  out.poll.Poll();
}

void ShowFileThrough(CallerOutput& out, const std::string& fileName, MemoizedOutput& output) {
  KeptFileCopy::Result read = out.backdropFile.ReadUpToFailure(fileName, kBackdropCap);
  std::string_view bytes = read.bytes;
  if (read.failure && !CutToWholeLines(bytes)) read.failure = nullptr;
  TextLineReader reader(bytes);
  for (;;) {
    out.poll.Poll();
    if (reader.AtEnd()) break;
    std::string_view line = reader.ReadLine();
    size_t from = 0;
    do {
      size_t end = PieceEnd(line, from);
      output.Print(line.substr(from, end - from));
      from = end;
    } while (from < line.size());
    out.poll.CheckCarrier();
  }
  if (read.failure) {
    // The lines before the failed read stand on both screens; the failure goes to the trap.
    output.Finish();
    std::rethrow_exception(read.failure);
  }
}

}  // namespace quilltag
