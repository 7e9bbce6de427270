// PrintColor and the local screen's ANSI interpreter on arbitrary bytes, sent in a few pieces.
#include <fuzzer/FuzzedDataProvider.h>

#include <string>

#include "door/testing/test_session.h"
#include "fuzz/fuzz_support.h"
#include "term/output.h"

using namespace quilltag;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  testing::TestDoor door;
  door.Connect();
  testing::TestDoor reference;  // converts the same pieces, to compare what went out
  std::string expected;
  while (input.remaining_bytes() > 0) {
    std::string piece = input.ConsumeRandomLengthString(4096);
    PrintColor(door.session.output, piece);
    fuzz::CheckScreen(door.session);
    expected += ConvertColorCodes(reference.session.output, piece);
  }
  fuzz::Expect(door.link.Sent() == expected, "the caller gets the converted text, nothing else");
  return 0;
}
