#include "store/echo/wall_redo.h"

namespace quilltag {

uint64_t WallFileDigest(std::string_view fileBytes) {
  return WallDigest(DecodeWall(fileBytes.substr(0, kWallBytes)));
}

uint64_t WallDigest(const WallEntries& entries) {
  return Digest(EncodeWall(entries, {}));
}

void NoteRedo(EchoRecord& record, const WallEntries& before, const WallEntries& after) {
  record.redo = WallRedo{WallDigest(before), WallDigest(after), EncodeWall(after, {})};
}

bool FinishRedo(EchoRecord& record, WallEntries& entries) {
  if (!record.redo) return false;
  // Done: the note stays, so that a look finds the record as it left it and writes nothing.
  if (WallDigest(entries) == record.redo->after) return false;
  WallRedo redo = std::move(*record.redo);
  record.redo.reset();
  if (WallDigest(entries) != redo.before || redo.before == redo.after) return false;
  entries = DecodeWall(redo.afterRecords);
  return true;
}

}  // namespace quilltag
