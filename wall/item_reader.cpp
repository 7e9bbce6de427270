#include "wall/item_reader.h"

namespace quilltag {

ItemReader::ItemReader(std::string_view content) : content_(content) {
  size_t end = content_.find('\x1a');
  if (end != std::string_view::npos) content_ = content_.substr(0, end);
}

bool ItemReader::Next(std::string& item) {
  while (pos_ < content_.size() && content_[pos_] == ' ') ++pos_;
  if (pos_ >= content_.size()) return false;
  size_t end = content_.find_first_of(",\r\n", pos_);
  if (end == std::string_view::npos) end = content_.size();
  item.assign(content_.substr(pos_, end - pos_));
  pos_ = end;
  if (pos_ < content_.size()) {
    char ender = content_[pos_++];
    if (ender == '\r' && pos_ < content_.size() && content_[pos_] == '\n') ++pos_;
  }
  return true;
}

}  // namespace quilltag
