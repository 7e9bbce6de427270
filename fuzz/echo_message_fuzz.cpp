// An echo area's message file of arbitrary bytes, read as the door reads network postings.
#include <string>

#include "fuzz/fuzz_support.h"
#include "wall/echo/network_posting.h"
#include "wall/echo/stored_message.h"
#include "wall/wall_record.h"

using namespace quilltag;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const FtnAddress own{2, 1, 1, 0};
  const int64_t now = SecondsOf(CivilTime{2026, 12, 13, 12, 0, 0});
  MessageReading reading = ReadNetworkPosting(bytes, own, now);
  if (reading.verdict == MessageVerdict::kTaken) {
    const NetworkPosting& p = reading.posting;
    fuzz::Expect(!(p.board == own), "an own message is never taken");
    fuzz::Expect(p.sig.size() <= kSignatureBytes && !p.sig.empty(), "signature within its field");
    fuzz::Expect(p.text.size() <= kTextBytes && !p.text.empty(), "text within its field");
    for (unsigned char c : p.sig + p.text) {
      fuzz::Expect(c >= 32 && c != 127, "no control byte reaches the wall");
    }
    for (unsigned char c : p.msgid) fuzz::Expect(c >= 32 && c < 127, "a printable MSGID");
    fuzz::Expect(p.time <= now + 24 * 3600, "not dated ahead of the clock");
  } else if (reading.verdict == MessageVerdict::kRejected) {
    fuzz::Expect(!reading.problem.empty(), "a refused message says why");
  }

  // A message that can be read is written back to the same fields.
  std::string problem;
  auto message = DecodeStoredMessage(bytes, problem);
  if (message) {
    auto again = DecodeStoredMessage(EncodeStoredMessage(*message), problem);
    fuzz::Expect(again.has_value(), "a written message reads back");
    fuzz::Expect(again->from == message->from && again->to == message->to &&
                     again->subject == message->subject && again->date == message->date &&
                     again->body == message->body && again->attribute == message->attribute,
                 "the same fields read back");
  }
  return 0;
}
