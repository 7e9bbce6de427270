#include "platform/telnet_filter.h"

#include <gtest/gtest.h>

#include <string>

namespace quilltag {
namespace {

std::string Decode(TelnetFilter& filter, std::string_view in) {
  std::string out;
  filter.Decode(in, out);
  return out;
}

TEST(TelnetFilter, RemovesCommandsAndJoinsEnter) {
  using namespace std::string_literals;
  struct Case {
    std::string in;
    std::string telnet;  // decoded on a telnet connection
    std::string plain;   // decoded on standard input
  };
  for (const Case& c : {
           Case{"ab\r\ncd"s, "ab\rcd"s, "ab\rcd"s},
           Case{"a\r\0b"s, "a\rb"s, "a\rb"s},
           Case{"a\rb\nc\0"s, "a\rb\nc\0"s, "a\rb\nc\0"s},  // only right after a CR
           Case{"\r\r\n"s, "\r\r"s, "\r\r"s},
           Case{"x\xff\xffy"s, "x\xffy"s, "x\xff\xffy"s},
           Case{"x\xff\xfb\x01y\xff\xfd\x03z"s, "xyz"s, "x\xff\xfb\x01y\xff\xfd\x03z"s},
           Case{"a\xff\xf1\xff\xf9"
                "b"s,
                "ab"s,
                "a\xff\xf1\xff\xf9"
                "b"s},
           // Terminal type subnegotiation, with a doubled 255 inside it.
           Case{"a\xff\xfa\x18\0xt\xff\xff\xff\xf0"
                "b"s,
                "ab"s,
                "a\xff\xfa\x18\0xt\xff\xff\xff\xf0"
                "b"s},
           // A subnegotiation the peer never closed ends at the next command.
           Case{"a\xff\xfa\x18junk\xff\xfb\x01"
                "b"s,
                "ab"s,
                "a\xff\xfa\x18junk\xff\xfb\x01"
                "b"s},
           // A command between CR and LF does not split the Enter.
           Case{"\r\xff\xf1\n"s, "\r"s, "\r\xff\xf1\n"s},
       }) {
    TelnetFilter telnet(true), plain(false);
    EXPECT_EQ(Decode(telnet, c.in), c.telnet);
    EXPECT_EQ(Decode(plain, c.in), c.plain);
  }
}

TEST(TelnetFilter, SplitAnywhereDecodesAsWhole) {
  using namespace std::string_literals;
  const std::string stream =
      "hi\r\n\xff\xfb\x01x\xff\xff\r\0\xff\xfa\x1f\0\x50\xff\xff\xff\xf0y\r\xff\xf1\nz"s;
  TelnetFilter whole(true);
  const std::string expected = Decode(whole, stream);
  ASSERT_EQ(expected, "hi\rx\xff\ry\rz"s);
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    for (size_t cut2 = cut; cut2 <= stream.size(); ++cut2) {
      TelnetFilter filter(true);
      std::string out = Decode(filter, stream.substr(0, cut));
      out += Decode(filter, stream.substr(cut, cut2 - cut));
      out += Decode(filter, stream.substr(cut2));
      ASSERT_EQ(out, expected) << "reads split at " << cut << " and " << cut2;
    }
  }
}

TEST(TelnetFilter, EncodeDoublesIacOnTelnetOnly) {
  std::string telnet, plain;
  TelnetFilter(true).Encode(
      "a\xff"
      "b\xff",
      telnet);
  TelnetFilter(false).Encode(
      "a\xff"
      "b\xff",
      plain);
  EXPECT_EQ(telnet,
            "a\xff\xff"
            "b\xff\xff");
  EXPECT_EQ(plain,
            "a\xff"
            "b\xff");
}

TEST(TelnetFilter, EncodeKeepsEveryRunAroundTheDoubledIac) {
  using namespace std::string_literals;
  struct Case {
    std::string in, wire;
  };
  for (const Case& c : {Case{"", ""}, Case{"plain text", "plain text"}, Case{"\xff"s, "\xff\xff"s},
                        Case{"\xff\xff\xff"s, "\xff\xff\xff\xff\xff\xff"s},
                        Case{"\xff"
                             "ab"s,
                             "\xff\xff"
                             "ab"s},
                        Case{"x\0\xff\0y"s, "x\0\xff\xff\0y"s}}) {
    std::string out = "kept:";
    TelnetFilter(true).Encode(c.in, out);
    EXPECT_EQ(out, "kept:" + c.wire);
  }
}

}  // namespace
}  // namespace quilltag
