// ShowFile on arbitrary file contents.
#include <algorithm>
#include <string>

#include "door/testing/test_session.h"
#include "fuzz/fuzz_support.h"
#include "term/file_display.h"

using namespace quilltag;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::InPrivateFolder folder;
  fuzz::WriteFile("SHOW.ANS", std::string_view(reinterpret_cast<const char*>(data), size));
  testing::TestDoor door;
  door.Connect();
  ShowFile(door.session.output, "SHOW.ANS");
  fuzz::CheckScreen(door.session);
  // Lines go out without their ends, zero bytes are left out and a Ctrl-Z ends the file.
  const std::string& sent = door.link.Sent();
  fuzz::Expect(std::none_of(sent.begin(), sent.end(),
                            [](char c) { return c == '\0' || c == '\x1a' || c == '\r'; }),
               "no zero byte, Ctrl-Z or line end sent");
  return 0;
}
