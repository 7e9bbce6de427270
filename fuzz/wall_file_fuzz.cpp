// LoadWall on arbitrary wall file contents, then the wall drawn and saved again.
#include <sys/stat.h>

#include <string>

#include "door/testing/test_session.h"
#include "fuzz/fuzz_support.h"
#include "platform/file_io.h"
#include "wall/theme.h"
#include "store/wall_file.h"
#include "store/wall_record.h"

using namespace quilltag;

namespace {

std::string FileBytes(const std::string& name) {
  std::string content;
  fuzz::Expect(ReadWholeFile(name, content), "the wall file can be read");
  return content;
}

// Past the backdrop the caller gets the door's own cursor and colour sequences and the entries;
// no control byte of an entry goes out (zero bytes, the entries of a new wall, are drawn).
void CheckNoControlBytesSent(std::string_view sent) {
  for (size_t i = 0; i < sent.size(); ++i) {
    auto byte = static_cast<unsigned char>(sent[i]);
    if (byte == 27) {
      size_t end = i + 1;
      fuzz::Expect(end < sent.size() && sent[end] == '[', "only CSI sequences go out");
      ++end;
      while (end < sent.size() && ((sent[end] >= '0' && sent[end] <= '9') || sent[end] == ';')) {
        ++end;
      }
      fuzz::Expect(end < sent.size() && (sent[end] == 'H' || sent[end] == 'm'),
                   "only cursor and colour sequences go out");
      i = end;
    } else {
      fuzz::Expect(byte == 0 || (byte >= 32 && byte != 127), "no control byte of an entry sent");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string original(reinterpret_cast<const char*>(data), size);
  fuzz::InPrivateFolder folder;
  fuzz::WriteFile("Wall.0", original);
  fuzz::WriteFile("QUILLTAG.ANS", "");  // an empty backdrop: everything sent is the wall's

  testing::TestDoor door;
  door.Connect();
  Session& s = door.session;
  s.options.ThemeName = "QUILLTAG";
  LoadWall(s);
  for (size_t k = 0; k < kWallEntries; ++k) {
    fuzz::Expect(s.wall.WallSig[k].size() <= kSignatureBytes, "signature within its field");
    fuzz::Expect(s.wall.WallText[k].size() <= kTextBytes, "text within its field");
    fuzz::Expect(s.wall.WallSig[k].empty() || s.wall.WallSig[k].back() != ' ', "signature trimmed");
    fuzz::Expect(s.wall.WallText[k].empty() || s.wall.WallText[k].back() != ' ', "text trimmed");
  }

  DrawWall(s);
  fuzz::CheckScreen(s);
  CheckNoControlBytesSent(door.link.Sent());

  // Saved again, the entries read back the same and the bytes past the tenth record stay.
  const auto sig = s.wall.WallSig;
  const auto text = s.wall.WallText;
  SaveWall(s);
  const std::string saved = FileBytes("Wall.0");
  fuzz::Expect(saved.size() == std::max(kWallBytes, original.size()), "the saved file's size");
  fuzz::Expect(original.size() <= kWallBytes ||
                   saved.compare(kWallBytes, std::string::npos, original, kWallBytes) == 0,
               "bytes past the tenth record kept");
  LoadWall(s);
  fuzz::Expect(s.wall.WallSig == sig && s.wall.WallText == text,
               "the saved wall reads back the same");
  return 0;
}
