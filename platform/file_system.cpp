/*
 * Holds the file layer's parts that rest only on OpenFile, RenameOver and RemoveFile: reading the
 * rest of a file up to a cap, taking a path's folder, and replacing a file by writing and flushing
 * a temporary that is then renamed over it.
 */
#include "platform/file_system.h"

#include <algorithm>

namespace quilltag {

// Built on Read alone: the same on every system.
std::optional<std::string> OpenFile::ReadRest(size_t maxBytes) {
  std::string content;
  char buffer[16384];
  while (content.size() < maxBytes) {
    std::optional<size_t> got = Read(buffer, std::min(sizeof buffer, maxBytes - content.size()));
    if (!got) return std::nullopt;
    if (*got == 0) break;
    content.append(buffer, *got);
  }
  return content;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of(kFolderSeparators);
  if (slash == std::string::npos) return ".";
  // A path such as "/x" keeps its leading separator, so its folder is the root rather than an
  // empty string.
  if (slash == 0) return path.substr(0, 1);
  return path.substr(0, slash);
}

bool ReplaceWithContent(const std::string& path, const std::string& tempPath,
                        std::string_view content, std::string* reason) {
  OpenWay way;
  way.write = way.create = way.truncate = way.refuseLinks = true;
  OpenFile temp = OpenFile::Open(tempPath, way, reason);
  if (!temp.IsOpen()) return false;
  bool written = temp.WriteAll(content);
  if (!written && reason != nullptr) *reason = "cannot write " + tempPath;
  bool flushed = written && temp.Flush();
  if (written && !flushed && reason != nullptr) *reason = "cannot flush " + tempPath;
  temp.Close();
  // A failed write or flush skips the rename, so path stays as it was. The temporary is removed
  // after any failure, and reason keeps the first cause set.
  if (!flushed || !RenameOver(tempPath, path, reason)) {
    RemoveFile(tempPath);
    return false;
  }
  return true;
}

}  // namespace quilltag
