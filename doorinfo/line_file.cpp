#include "doorinfo/line_file.h"

#include <filesystem>
#include <system_error>

#include "platform/failure.h"

namespace quilltag {

LineFile::LineFile(const std::string& path) : path_(path) {
  std::error_code error;
  if (!path.empty() && !std::filesystem::is_directory(path, error)) {
    in_.open(path, std::ios::in | std::ios::binary);
  }
  if (!in_.is_open()) throw DoorFailure("File not found: " + path);
}

std::string LineFile::ReadLine() {
  using Traits = std::ifstream::traits_type;
  std::streambuf* buffer = in_.rdbuf();
  int c = buffer->sbumpc();
  if (c == Traits::eof()) throw DoorFailure("Input past end of file: " + path_);
  std::string line;
  while (c != Traits::eof() && c != '\r' && c != '\n') {
    line.push_back(Traits::to_char_type(c));
    c = buffer->sbumpc();
  }
  if (c == '\r' && buffer->sgetc() == '\n') buffer->sbumpc();
  return line;
}

std::string LineFile::ReadLines(int count) {
  std::string line;
  for (int i = 0; i < count; ++i) line = ReadLine();
  return line;
}

}  // namespace quilltag
