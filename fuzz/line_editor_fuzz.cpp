// The line editor fed arbitrary chunks from the caller (and now and then a sysop's key), arriving
// at successive virtual times and ending with Enter, in each of the editor's views (as typed, the
// colour preview, plain text).
#include <fuzzer/FuzzedDataProvider.h>

#include <string>
#include <utility>

#include "door/testing/test_session.h"
#include "fuzz/fuzz_support.h"
#include "platform/failure.h"
#include "term/line_editor.h"

using namespace quilltag;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  testing::TestDoor door;
  door.Connect();
  door.clock.SetRunawayLimit(100000.0);
  const int maxLength = input.ConsumeIntegralInRange<int>(1, 80);
  LineView view;
  view.kind = static_cast<LineView::Kind>(input.ConsumeIntegralInRange<int>(0, 2));
  view.column = 80 - maxLength;
  view.row = 24;
  door.session.output.PlainText = view.kind == LineView::Kind::kPlain;
  double time = 0;
  while (input.remaining_bytes() > 0) {
    // Gaps between arrivals stay well inside the two-minute limit, so only Enter can end the
    // line. An empty arrival is no arrival at all: it takes no time, or the gaps on either side
    // of it would add up to a silence.
    const double gap = input.ConsumeIntegralInRange<int>(0, 2000) / 100.0;
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0) {
      std::string key = input.ConsumeBytesAsString(input.ConsumeBool() ? 1 : 2);
      if (key.empty()) continue;
      time += gap;
      door.keyboard.PressAt(time, key);
    } else {
      std::string chunk = input.ConsumeRandomLengthString(512);
      if (chunk.empty()) continue;
      time += gap;
      door.link.ArriveAt(time, std::move(chunk));
    }
  }
  door.link.ArriveAt(time + 1, "\r");

  std::string line;
  try {
    line = EditLine(door.session.input, maxLength, view);
  } catch (const SessionEnd&) {
    fuzz::Fail("the session ended before Enter");
  }
  fuzz::Expect(static_cast<int>(line.size()) <= maxLength, "line no longer than the maximum");
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    fuzz::Expect((byte >= 32 && byte <= 126) || byte >= 128, "only printable bytes in the line");
  }
  if (view.kind == LineView::Kind::kPlain) {
    for (char c : door.link.Sent()) {
      auto byte = static_cast<unsigned char>(c);
      fuzz::Expect(byte >= 32 || byte == '\r' || byte == '\n', "plain text sends text only");
    }
  }
  fuzz::CheckScreen(door.session);
  return 0;
}
