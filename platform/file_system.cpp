#include "platform/file_system.h"

namespace quilltag {

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of(kFolderSeparators);
  if (slash == std::string::npos) return ".";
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
  if (!flushed || !RenameOver(tempPath, path, reason)) {
    RemoveFile(tempPath);
    return false;
  }
  return true;
}

}  // namespace quilltag
