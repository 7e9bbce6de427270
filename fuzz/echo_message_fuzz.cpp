// An echo area's message file of arbitrary bytes, read as the door reads network postings.
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "store/echo/network_posting.h"
#include "store/echo/stored_message.h"
#include "store/wall_record.h"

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
    for (unsigned char c : p.author + p.source) {
      fuzz::Expect(c >= 32 && c != 127, "no control byte in author or source");
    }
    std::vector<TimedEntry> entries = WallEntriesOf(p);
    fuzz::Expect(!entries.empty() && entries.size() <= kEntriesPerPosting,
                 "one to three wall entries");
    for (const TimedEntry& e : entries) {
      fuzz::Expect(e.text.size() <= kTextBytes && !e.text.empty(), "text within its field");
      fuzz::Expect(e.time == p.time && e.sig == p.sig, "every part at the posting's time");
      for (unsigned char c : e.sig + e.text) {
        fuzz::Expect(c >= 32 && c != 127, "no control byte reaches the wall");
      }
    }
    for (unsigned char c : p.msgid) fuzz::Expect(c >= 32 && c < 127, "a printable MSGID");
    fuzz::Expect(p.time <= now, "never after its arrival");
  } else if (reading.verdict == MessageVerdict::kRejected) {
    fuzz::Expect(!reading.problem.empty(), "a refused message says why");
  } else if (reading.verdict == MessageVerdict::kIgnored) {
    fuzz::Expect(reading.problem.empty(), "other traffic is passed over without a word");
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
