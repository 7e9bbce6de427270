#include "term/file_display.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/failure.h"
#include "session/timer.h"
#include "term/output.h"

namespace quilltag {
namespace {

constexpr int kEndOfFile = -1;
constexpr int kCtrlZ = 26;
constexpr int kLineFeed = 10;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads a text file as DOS did: lines end at CR (a LF right after it belongs to the line end),
// zero bytes are left out and a Ctrl-Z ends the file.
class TextLineReader {
 public:
  TextLineReader(std::FILE* file, const std::string& name) : file_(file), name_(name) {}

  bool AtEnd() { return Peek() == kEndOfFile; }

  std::string ReadLine() {
    std::string line;
    for (int c = Next(); c != kEndOfFile; c = Next()) {
      if (c == kCarriageReturn) {
        if (Peek() == kLineFeed) Next();
        break;
      }
      line += static_cast<char>(c);
    }
    return line;
  }

 private:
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
    size_ = std::fread(buffer_.data(), 1, buffer_.size(), file_);
    pos_ = 0;
    if (size_ > 0) return true;
    if (std::ferror(file_)) {
      throw DoorFailure("cannot read " + name_ + ": " + std::strerror(errno));
    }
    ended_ = true;
    return false;
  }

  std::FILE* file_;
  const std::string& name_;
  // A backdrop is a few KB: one block holds most of it.
  std::vector<unsigned char> buffer_ = std::vector<unsigned char>(8 * 1024);
  size_t size_ = 0;
  size_t pos_ = 0;
  bool ended_ = false;
};

}  // namespace

void ShowFile(Session& s, const std::string& fileName) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(fileName.c_str(), "rb"));
  if (!file) throw DoorFailure("cannot open " + fileName + ": " + std::strerror(errno));
  TextLineReader reader(file.get(), fileName);
  for (;;) {
    PollEvents(s);
    if (reader.AtEnd()) break;
    PrintColor(s, reader.ReadLine());
    CheckCarrier(s);
  }
  PollEvents(s);
}

}  // namespace quilltag
