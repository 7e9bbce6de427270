#pragma once

#include <string>

namespace quilltag {

// A text file read line by line, in binary: a line ends at CR LF, CR or LF (drop files come
// from DOS and from Linux) and may hold any byte. The file is taken in whole when opened: it must
// be a regular file (a link to one is fine) of at most 64 KB.
class LineFile {
 public:
  // Reads the file; throws DoorFailure naming the file and the reason when it cannot.
  explicit LineFile(const std::string& path);

  // The next line without its line end; throws DoorFailure when the file has no more lines.
  std::string ReadLine();

  // Reads lines 1 to count and returns the last of them; empty when count is 0 or less.
  std::string ReadLines(int count);

 private:
  std::string path_;
  std::string content_;
  size_t pos_ = 0;
};

}  // namespace quilltag
