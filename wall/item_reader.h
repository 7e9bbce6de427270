#pragma once

#include <string>
#include <string_view>

namespace quilltag {

// Reads a text file's content item by item, as the theme catalogue and layout files are read: an
// item ends at a comma or a line end (CR, LF, or CR LF as one), leading blanks are skipped, and a
// Ctrl-Z ends the file.
class ItemReader {
 public:
  explicit ItemReader(std::string_view content);
  // The next item into item; false once the file holds no further item.
  bool Next(std::string& item);

 private:
  std::string_view content_;
  size_t pos_ = 0;
};

}  // namespace quilltag
