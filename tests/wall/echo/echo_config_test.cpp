#include "wall/echo/echo_config.h"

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
