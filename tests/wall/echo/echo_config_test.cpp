#include "store/echo/echo_config.h"

#include <gtest/gtest.h>

#include "platform/failure.h"

namespace quilltag::testing {
namespace {

TEST(EchoConfig, KeysInAnyCaseCommentsAndBlanks) {
  EchoConfig c = ParseEchoConfig(
      "# shared wall\r\n"
      "; another comment\r\n"
      "\r\n"
      "  area   /var/spool/ftn/msg/QUILLTAG  \r\n"
      "Address\t2:1/1@fidonet\r\n"
      "ORIGIN The Quill BBS, somewhere\r\n"
      "wall 3\r\n");
  EXPECT_EQ(c.area, "/var/spool/ftn/msg/QUILLTAG");
  EXPECT_EQ(c.address, (FtnAddress{2, 1, 1, 0}));
  EXPECT_EQ(c.origin, "The Quill BBS, somewhere");
  EXPECT_EQ(c.wall, 3);
}

TEST(EchoConfig, DefaultsForTheOptionalKeys) {
  EchoConfig c = ParseEchoConfig("AREA msg\nADDRESS 1:2/3.4\n");
  EXPECT_EQ(c.wall, 0);
  EXPECT_EQ(c.origin, "A QuillTag board");
  EXPECT_EQ(c.address, (FtnAddress{1, 2, 3, 4}));
  EXPECT_EQ(c.dailyCap, 20);
  EXPECT_EQ(ParseEchoConfig("AREA msg\nADDRESS 1:2/3\nDAILYCAP 150\n").dailyCap, 150);
}

// Some editors start a file with a UTF-8 byte-order mark: the door reads on, and says it is there.
TEST(EchoConfig, AByteOrderMarkIsSkipped) {
  EchoConfigReading r = ReadEchoConfigText(
      "\xEF\xBB\xBF"
      "AREA msg\r\nADDRESS 21:1/100\r\n");
  EXPECT_TRUE(r.problems.empty()) << r.problems.front();
  EXPECT_TRUE(r.byteOrderMark);
  EXPECT_EQ(r.config.area, "msg");
  EXPECT_FALSE(ReadEchoConfigText("AREA msg\nADDRESS 21:1/100\n").byteOrderMark);
  // Only at the very start.
  EXPECT_FALSE(ReadEchoConfigText("AREA msg\n\xEF\xBB\xBF"
                                  "ADDRESS 21:1/100\n")
                   .problems.empty());
}

// Every mistake is named, each once: a misspelt key is not also reported as missing.
TEST(EchoConfig, EveryMistakeHasItsOwnSentence) {
  EchoConfigReading r = ReadEchoConfigText("AREA msg\nADRESS 2:1/1\nWALL x\nDAILYCAP 0\n");
  EXPECT_EQ(r.problems, (std::vector<std::string>{
                            "QTECHO.CFG line 2: unknown key ADRESS (is it ADDRESS?)",
                            "QTECHO.CFG line 3: WALL must be a wall number from 0 to 999",
                            "QTECHO.CFG line 4: DAILYCAP must be a number of lines from 1 to 9999",
                        }));
  r = ReadEchoConfigText("ARAE msg\nADDRESS 2:1\n");
  EXPECT_EQ(r.problems, (std::vector<std::string>{
                            "QTECHO.CFG line 1: unknown key ARAE (is it AREA?)",
                            "QTECHO.CFG line 2: '2:1' is not an address like 2:1/1 (zone:net/node)",
                        }));
  r = ReadEchoConfigText("NODES 2\n");
  EXPECT_EQ(r.problems, (std::vector<std::string>{
                            "QTECHO.CFG line 1: unknown key NODES (the keys are AREA ADDRESS "
                            "ORIGIN WALL DAILYCAP)",
                            "QTECHO.CFG: AREA is missing",
                            "QTECHO.CFG: ADDRESS is missing",
                        }));
}

TEST(EchoConfig, MistakesAreNamedWithTheirLine) {
  struct Case {
    const char* content;
    const char* message;
  } cases[] = {
      {"ADDRESS 2:1/1\n", "AREA is missing"},
      {"AREA msg\n", "ADDRESS is missing"},
      {"AREA msg\nADDRESS 2:1\n", "line 2: '2:1' is not an address"},
      {"AREA msg\nADDRESS 0:1/1\n", "line 2"},
      {"AREA msg\nADDRESS 2:1/99999\n", "line 2"},
      {"AREA msg\nADDRESS 2:1/1\nWALL -1\n", "line 3: WALL must be"},
      {"AREA msg\nADDRESS 2:1/1\nWALL 1000\n", "line 3: WALL must be"},
      {"AREA\n", "line 1: AREA has no value"},
      {"AREA msg\x1b\n", "line 1: control character"},
      {"AREA msg\nADDRESS 2:1/1\nDAILYCAP 10000\n", "line 3: DAILYCAP must be"},
      {"AREA msg\nADDRESS 2:1/1\nDAILYCAP -5\n", "line 3: DAILYCAP must be"},
      {"NODES 2\n", "line 1: unknown key NODES"},
  };
  for (const Case& c : cases) {
    try {
      ParseEchoConfig(c.content);
      ADD_FAILURE() << c.content << " was accepted";
    } catch (const DoorFailure& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos)
          << c.content << ": " << failure.what();
    }
  }
}

TEST(FtnAddressText, PointOnlyWhenThereIsOne) {
  EXPECT_EQ(FtnAddressText({2, 1, 1, 0}), "2:1/1");
  EXPECT_EQ(FtnAddressText({21, 4, 100, 7}), "21:4/100.7");
}

}  // namespace
}  // namespace quilltag::testing
