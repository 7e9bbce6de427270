#pragma once

#include <fstream>
#include <string>

namespace quilltag {

// A text file read line by line, in binary: a line ends at CR LF, CR or LF (drop files come
// from DOS and from Linux), has no length limit and may hold any byte. Closed when destroyed.
class LineFile {
 public:
  // Opens the file for reading; throws DoorFailure when it cannot be opened or is a folder.
  explicit LineFile(const std::string& path);

  // The next line without its line end; throws DoorFailure when the file has no more lines.
  std::string ReadLine();

  // Reads lines 1 to count and returns the last of them; empty when count is 0 or less.
  std::string ReadLines(int count);

 private:
  std::string path_;
  std::ifstream in_;
};

}  // namespace quilltag
