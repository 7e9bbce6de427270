// BBSDEV.DRP as the door reads it: a table of good files and one of hostile ones.
#include "doorinfo/bbsdev_drop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/failure.h"

namespace quilltag {
namespace {

using namespace std::string_literals;

// 1996-12-24 10:00:00 UTC, the test's "now".
constexpr double kNow = 851385600.0 + 36000.0;

// Line edits by line number (from 1); a number past the end adds empty lines up to it.
using Edits = std::vector<std::pair<int, std::string>>;

// A stdio door for a UTF-8 caller with 45 minutes and 30 seconds left.
std::vector<std::string> BaseLines() {
  return {"1.0",
          "stdio",
          "",
          "Wendy \xc3\x96"
          "degaard",  // Ö
          "42",
          "80",
          "25",
          "Y",
          "N",
          "",
          "1996-12-24T10:45:30Z",
          "UTF-8",
          "en-US",
          "Harbor BBS 1.0",
          "Harbor Lights",
          "Sysop",
          "50",
          "3",
          "N"};
}

std::string File(const Edits& edits, const std::string& lineEnd = "\r\n", int lines = 19) {
  std::vector<std::string> all = BaseLines();
  for (const auto& [number, text] : edits) {
    if (static_cast<size_t>(number) > all.size()) all.resize(number);
    all[number - 1] = text;
  }
  all.resize(static_cast<size_t>(lines));
  std::string bytes;
  for (const std::string& line : all) bytes += line + lineEnd;
  return bytes;
}

struct GoodCase {
  const char* label;
  std::string bytes;
  BbsDevDrop::Link link;
  int16_t socket;
  std::string alias;  // code page 437
  std::optional<int64_t> secondsLeft;
  bool ansi;
  bool utf8;
};

TEST(BbsDevDrop, GoodFiles) {
  const std::vector<GoodCase> cases = {
      {"the base file", File({}), BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       2730, true, true},
      {"LF line ends", File({}, "\n"), BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       2730, true, true},
      {"no line end after the last line", File({}).substr(0, File({}).size() - 2),
       BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       2730, true, true},
      {"a socket", File({{2, "socket"}, {3, "7"}}), BbsDevDrop::Link::kSocket, 7,
       "Wendy \x99"
       "degaard",
       2730, true, true},
      {"a local logon", File({{2, "local"}}), BbsDevDrop::Link::kLocal, 0,
       "Wendy \x99"
       "degaard",
       2730, true, true},
      {"code page 437 and no ANSI", File({{8, "N"}, {12, "IBM437"}}), BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       2730, false, false},
      {"the character set's name in any case", File({{12, "utf-8"}}), BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       2730, true, true},
      {"an ANSI value other than Y is no ANSI", File({{8, "yes"}}), BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       2730, false, true},
      {"no forced logoff", File({{11, ""}}), BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       std::nullopt, true, true},
      {"a logoff time passed is no time left", File({{11, "1996-12-24T09:59:59Z"}}),
       BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       0, true, true},
      {"a logoff time in small letters, a day later", File({{11, "1996-12-25t10:00:00z"}}),
       BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       86400, true, true},
      {"a leap second", File({{11, "1996-12-24T10:00:60Z"}}), BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       60, true, true},
      {"a later 1.x may add lines", File({{1, "1.1"}, {20, "more"}}, "\r\n", 20),
       BbsDevDrop::Link::kStdio, 0,
       "Wendy \x99"
       "degaard",
       2730, true, true},
      // The alias, cleaned as the other drop files' names are.
      {"control bytes in the alias are blanks", File({{4, "Eve\x1b[2J\x07Lyn"}}),
       BbsDevDrop::Link::kStdio, 0, "Eve [2J Lyn", 2730, true, true},
      {"characters code page 437 lacks become ?", File({{4, "\xe6\x9d\x8e Wei"}}),
       BbsDevDrop::Link::kStdio, 0, "? Wei", 2730, true, true},
      {"a long alias is cut to 30 characters", File({{4, std::string(200, 'n') + "\xc3\xa9"}}),
       BbsDevDrop::Link::kStdio, 0, std::string(30, 'n'), 2730, true, true},
      {"blanks around the alias and the values go", File({{2, " stdio "}, {4, "  Wendy  "}}),
       BbsDevDrop::Link::kStdio, 0, "Wendy", 2730, true, true},
  };
  for (const GoodCase& c : cases) {
    SCOPED_TRACE(c.label);
    BbsDevDrop drop = ParseBbsDevDrop(c.bytes, kNow);
    EXPECT_EQ(drop.link, c.link);
    EXPECT_EQ(drop.socket, c.socket);
    EXPECT_EQ(drop.alias, c.alias);
    EXPECT_EQ(drop.secondsLeft, c.secondsLeft);
    EXPECT_EQ(drop.ansi, c.ansi);
    EXPECT_EQ(drop.utf8, c.utf8);
  }
}

TEST(BbsDevDrop, ValuesForTheSysop) {
  BbsDevDrop drop = ParseBbsDevDrop(File({{6, "132"}, {7, "50"}}), kNow);
  EXPECT_EQ(drop.width, 132);
  EXPECT_EQ(drop.height, 50);
  EXPECT_EQ(drop.charset, "UTF-8");
  EXPECT_EQ(drop.language, "en-US");
  EXPECT_TRUE(drop.languageWellFormed);
  EXPECT_EQ(drop.node, "3");

  const std::vector<std::pair<std::string, bool>> tags = {
      {"de", true},
      {"sr-Latn-RS", true},
      {"en-US-x-twain", true},
      {"", false},
      {"en_US", false},
      {"en-", false},
      {"1en", false},
      {"en--US", false},
      {"toolongtag", false},
      {"e\x1b[m", false},
      // A region of three digits after the language (Latin America), digits in later pieces.
      {"es-419", true},
      {"de-CH-1996", true},
      {"419", false}};
  for (const auto& [tag, wellFormed] : tags) {
    SCOPED_TRACE(tag);
    EXPECT_EQ(ParseBbsDevDrop(File({{13, tag}}), kNow).languageWellFormed, wellFormed);
  }

  BbsDevDrop odd = ParseBbsDevDrop(File({{6, "0"}, {7, "wide"}, {12, "ISO\x1b]0;x\x07"}}), kNow);
  EXPECT_EQ(odd.width, 0);
  EXPECT_EQ(odd.height, 0);
  EXPECT_EQ(odd.charset, "ISO ]0;x");
}

struct HostileCase {
  const char* label;
  std::string bytes;
  std::string says;
};

TEST(BbsDevDrop, HostileFilesAreRefusedWithTheReason) {
  const std::vector<HostileCase> cases = {
      {"empty", "", "version \"\" is not 1.x"},
      {"a byte-order mark", "\xEF\xBB\xBF" + File({}), "byte-order mark"},
      {"not UTF-8", File({{4, "Wendy \x99"}}), "not UTF-8"},
      {"an overlong form", File({{4, "\xc0\xaf"}}), "not UTF-8"},
      {"a character cut at the end", File({}) + "\xe2\x94", "not UTF-8"},
      {"a bare CR", File({{4, "Wen\rdy"}}), "line 4 holds a CR that ends no line"},
      {"CR line ends alone", File({}, "\r"), "line 1 holds a CR"},
      {"18 lines", File({}, "\r\n", 18), "18 lines; version 1.0 has exactly 19"},
      {"20 lines in 1.0", File({}, "\r\n", 20), "20 lines; version 1.0 has exactly 19"},
      {"18 lines in 1.1", File({{1, "1.1"}}, "\r\n", 18), "version 1.1 has at least 19"},
      {"version 2.0", File({{1, "2.0"}}), "version \"2.0\" is not 1.x"},
      {"version 1", File({{1, "1"}}), "is not 1.x"},
      {"version 1.x", File({{1, "1.x"}}), "is not 1.x"},
      {"a serial line", File({{2, "fossil"}}), "\"fossil\" is a serial line"},
      {"an unknown type", File({{2, "telnet"}}), "\"telnet\" is no communications type"},
      {"a type in capitals", File({{2, "STDIO"}}), "\"STDIO\" is no communications type"},
      {"socket 0", File({{2, "socket"}, {3, "0"}}), "socket \"0\" is not a descriptor"},
      {"socket beyond 16 bits", File({{2, "socket"}, {3, "40000"}}), "is not a descriptor"},
      {"socket of many digits", File({{2, "socket"}, {3, std::string(5000, '9')}}),
       "is not a descriptor"},
      {"socket not a number", File({{2, "socket"}, {3, "-1"}}), "socket \"-1\""},
      {"no socket", File({{2, "socket"}}), "socket \"\""},
      {"an empty alias", File({{4, ""}}), "line 4: the caller's alias is empty"},
      {"an alias of control bytes", File({{4, "\x1b\x07\t"}}), "alias is empty"},
      {"a logoff time that is none", File({{11, "soon"}}), "logoff time \"soon\" is not"},
      {"30 February", File({{11, "1996-02-30T10:00:00Z"}}), "is not YYYY-MM-DDTHH:MM:SSZ"},
      {"a blank for the T", File({{11, "1996-12-24 10:45:30Z"}}), "is not YYYY"},
      {"a zone other than Z", File({{11, "1996-12-24T10:45:30+01:00"}}), "is not YYYY"},
      {"hour 24", File({{11, "1996-12-24T24:00:00Z"}}), "is not YYYY"},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.label);
    try {
      ParseBbsDevDrop(c.bytes, kNow);
      ADD_FAILURE() << "read";
    } catch (const DoorFailure& failure) {
      EXPECT_THAT(failure.what(), ::testing::HasSubstr(c.says));
      // The reason reaches the sysop's screen and log: no control byte of the file's in it.
      for (char byte : std::string(failure.what())) {
        EXPECT_FALSE(static_cast<unsigned char>(byte) < 32 || byte == 127) << failure.what();
      }
    }
  }
}

TEST(BbsDevDrop, NamedByItsFileNameInAnyCase) {
  const std::vector<std::pair<std::string, bool>> paths = {
      {"BBSDEV.DRP", true},      {"/bbs/node3/bbsdev.drp", true}, {"C:\\BBS\\BbsDev.Drp", true},
      {"BBSDEV.DRP.bak", false}, {"/bbs/BBSDEV.DRP/x", false},    {"MYBBSDEV.DRP", false},
      {"DOOR32.SYS", false}};
  for (const auto& [path, names] : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(NamesBbsDevDrop(path), names);
  }
}

}  // namespace
}  // namespace quilltag
