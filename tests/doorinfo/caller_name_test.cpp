#include "doorinfo/caller_name.h"

#include <string>

#include "door_info_fixture.h"
#include "session/command_line.h"

namespace quilltag::testing {
namespace {

struct NameCase {
  const char* label;
  std::string name;
  std::string cp437;
};

TEST(Utf8NameToCp437, ConvertsValidUtf8Only) {
  const NameCase cases[] = {
      {"ascii", "Joe Caller", "Joe Caller"},
      {"two-byte letters", "Zo\xC3\xAB M\xC3\xBCller", "Zo\x89 M\x81ller"},
      {"three-byte letter CP437 has", "\xCE\xA9mega \xE2\x96\x91", "\xEAmega \xB0"},
      {"letters CP437 lacks", "\xE6\x9D\xB1\xE4\xBA\xAC Kid \xC5\x81", "?? Kid ?"},
      {"four-byte emoji", "Ann \xF0\x9F\x98\x80", "Ann ?"},
      {"already CP437", "Zo\x89 M\x81ller", "Zo\x89 M\x81ller"},
      {"lone continuation byte", "Jos\xA9", "Jos\xA9"},
      {"overlong slash",
       "a\xC0\xAF"
       "b",
       "a\xC0\xAF"
       "b"},
      {"surrogate", "x\xED\xA0\x80", "x\xED\xA0\x80"},
      {"four-byte, smallest", "A\xF0\x90\x80\x80", "A?"},
      {"four-byte overlong (F0 below 90)", "A\xF0\x8F\xBF\xBF", "A\xF0\x8F\xBF\xBF"},
      {"four-byte, F1 with the lowest second byte", "A\xF1\x80\x80\x80", "A?"},
      {"four-byte, F3 with the highest second byte", "A\xF3\xBF\xBF\xBF", "A?"},
      {"four-byte, F2 with a second byte out of range", "A\xF2\xC0\x80\x80", "A\xF2\xC0\x80\x80"},
      {"four-byte, third byte above the continuations", "A\xF1\x80\xC0\x80", "A\xF1\x80\xC0\x80"},
      {"four-byte, last byte not a continuation", "A\xF1\x80\x80\x41", "A\xF1\x80\x80\x41"},
      {"four-byte, highest", "A\xF4\x8F\xBF\xBF", "A?"},
      {"four-byte above U+10FFFF", "A\xF4\x90\x80\x80", "A\xF4\x90\x80\x80"},
      {"four-byte cut short by the field", "A\xF1\x80\x80", "A"},
      {"valid then CP437 byte", "\xC3\xAB\x89", "\xC3\xAB\x89"},
      {"cut short by the field", "Zo\xC3\xAB M\xC3", "Zo\x89 M"},
      {"cut short, three bytes", "Ann \xE2\x96", "Ann "},
      {"empty", "", ""},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(Utf8NameToCp437(c.name), c.cp437) << c.label;
  }
}

// The drop file of a BBS that writes UTF-8: the name is converted for a /U caller only.
TEST_F(DoorInfoTest, Utf8NameIsConvertedOnlyForAUtf8Caller) {
  WriteDoorFiles({}, {{1, " Zo\xC3\xAB M\xC3\xBCller "}});
  for (const auto& [tail, name] : {std::pair<std::string, std::string>{"/U", "Zo\x89 M\x81ller"},
                                   {"", "Zo\xC3\xAB M\xC3\xBCller"}}) {
    auto door = NewDoor();
    Session& s = door->session;
    s.options.CommandTail = tail;
    ParseCommandLine(s.options);
    ASSERT_EQ(RunReadDoorInfo(s), Ending::kReturned);
    EXPECT_EQ(s.caller.UserName, name) << tail;
  }
}

}  // namespace
}  // namespace quilltag::testing
