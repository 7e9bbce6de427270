#include "doorinfo/line_file.h"

#include "platform/bounded_file.h"
#include "platform/failure.h"

namespace quilltag {

LineFile::LineFile(const std::string& path)
    : path_(path), content_(ReadBoundedFile(path, kTextFileCap)) {}

std::string LineFile::ReadLine() {
  if (pos_ >= content_.size()) throw DoorFailure("Input past end of file: " + path_);
  size_t end = content_.find_first_of("\r\n", pos_);
  if (end == std::string::npos) end = content_.size();
  std::string line = content_.substr(pos_, end - pos_);
  pos_ = end;
  if (pos_ < content_.size()) {
    if (content_[pos_] == '\r' && pos_ + 1 < content_.size() && content_[pos_ + 1] == '\n') ++pos_;
    ++pos_;
  }
  return line;
}

std::string LineFile::ReadLines(int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line = ReadLine();
  return line;
}

}  // namespace quilltag
