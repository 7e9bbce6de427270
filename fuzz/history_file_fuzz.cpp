// DecodeHistory on arbitrary QTHIST contents (a file the sysop may edit by hand): every record it
// keeps is within what the wall holds, numbers are never given twice, and what it kept reads back
// the same once written again.
#include <string>

#include "fuzz/fuzz_support.h"
#include "store/history_file.h"

using namespace quilltag;

namespace {

void CheckLine(const History& history, const HistoryLine& line) {
  fuzz::Expect(line.sig.size() <= kSignatureBytes, "signature within its field");
  fuzz::Expect(line.text.size() <= kTextBytes, "text within its field");
  fuzz::Expect(line.sig.empty() || line.sig.back() != ' ', "signature trimmed");
  fuzz::Expect(line.number != 0 && line.number < history.next, "the next number is above it");
  fuzz::Expect(line.removal < history.next, "the next number is above its removal");
}

bool SameLine(const HistoryLine& a, const HistoryLine& b) {
  return a.number == b.number && a.posted == b.posted && a.sig == b.sig && a.text == b.text &&
         a.poster == b.poster && a.board.has_value() == b.board.has_value() &&
         a.author == b.author && a.msgid == b.msgid && a.removal == b.removal &&
         a.removedAt == b.removedAt;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  History history = DecodeHistory(text);
  fuzz::Expect(history.lines.size() <= kHistoryLimit, "at most the newest 1,000 lines");
  for (const HistoryLine& line : history.lines) CheckLine(history, line);
  if (history.step) {
    for (const HistoryLine& line : history.step->added) CheckLine(history, line);
  }
  History again = DecodeHistory(EncodeHistory(history, 0));
  fuzz::Expect(again.lines.size() == history.lines.size(), "the lines read back");
  for (size_t i = 0; i < history.lines.size(); ++i) {
    fuzz::Expect(SameLine(again.lines[i], history.lines[i]), "each line reads back the same");
  }
  fuzz::Expect(again.step.has_value() == history.step.has_value(), "the step reads back");
  fuzz::Expect(again.next == history.next, "the next number reads back");
  return 0;
}
