// QTHIST.<n> as a person or another program may leave its fields: every escape the door writes
// reads back as its byte, in either case of hex digit, and a field whose escape is damaged makes
// its line one the door skips.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/history.h"
#include "store/history_file.h"

namespace quilltag {
namespace {

TEST(HistoryEscapes, EachEscapeReadsAsItsByteAndADamagedOneSkipsTheLine) {
  struct Case {
    const char* label;
    std::string field;                  // the poster's field as it stands in the file
    std::optional<std::string> poster;  // none: the line is skipped
  };
  const std::vector<Case> cases = {
      {"plain", "Ann", "Ann"},
      {"line feed", "a\\nb", std::string("a\nb")},
      {"carriage return", "a\\rb", std::string("a\rb")},
      {"tab", "a\\tb", std::string("a\tb")},
      {"backslash", "a\\\\b", std::string("a\\b")},
      {"hex in small letters", "\\x1b\\xff", std::string("\x1b\xff")},
      {"hex in capitals", "\\x1B\\xFF\\x4A",
       std::string("\x1b\xff"
                   "J")},
      {"hex mixed", "\\xAb", std::string("\xab")},
      {"hex zero", "a\\x00b", std::string("a\0b", 3)},
      {"a backslash ending the field", "Ann\\", std::nullopt},
      {"an unknown escape", "a\\qb", std::nullopt},
      {"a hex digit that is none", "\\xG1", std::nullopt},
      {"a second hex digit that is none", "\\x1g", std::nullopt},
      {"hex cut by the field's end", "ab\\x4", std::nullopt},
      {"hex with nothing after x", "ab\\x", std::nullopt},
      {"a capital X", "\\X41", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    History read = DecodeHistory("line\t5\t100\t0\t0\tSig\tText\t" + c.field + "\t\t\t\t\n");
    if (!c.poster) {
      EXPECT_TRUE(read.lines.empty());
      continue;
    }
    ASSERT_EQ(read.lines.size(), 1u);
    EXPECT_EQ(read.lines[0].poster, *c.poster);
  }
}

// What the door writes reads back byte for byte, whatever the fields hold.
TEST(HistoryEscapes, EveryByteSurvivesTheFile) {
  std::string every;
  for (int byte = 1; byte < 256; ++byte) every += static_cast<char>(byte);
  History history;
  HistoryLine line;
  line.number = 1;
  line.posted = 100;
  line.sig = "S";
  line.text = "T";
  line.poster = every.substr(0, 80);
  line.author = every.substr(80, 80);
  line.msgid = every.substr(160, 80);
  history.lines.push_back(line);
  history.next = 2;
  History read = DecodeHistory(EncodeHistory(history, 0));
  ASSERT_EQ(read.lines.size(), 1u);
  EXPECT_EQ(read.lines[0].poster, line.poster);
  EXPECT_EQ(read.lines[0].author, line.author);
  EXPECT_EQ(read.lines[0].msgid, line.msgid);
}

}  // namespace
}  // namespace quilltag
