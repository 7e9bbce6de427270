// The door with and without /T: who reads the plain-text wall, who is asked, who leaves; and that
// from the plain-text wall on the caller gets nothing but printable text and line ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "door/startup.h"
#include "door/testing/test_session.h"
#include "tests/support/temp_folder.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

constexpr char kQuestion[] = "Do you have ANSI? (Y/n): ";
constexpr char kPlainWall[] = "The wall, oldest line first:\r\n";

// Where the bytes a caller got hold anything but printable text and CR LF, or npos.
size_t FirstNonText(const std::string& bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(bytes[i]);
    if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    if (c == '\n' && i > 0 && bytes[i - 1] == '\r') continue;
    if (c < 32 || c == 127) return i;
  }
  return std::string::npos;
}

class PlainWallTest : public testing::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
      fs::copy_file(entry.path(), Folder() / entry.path().filename());
    }
    std::string wall;
    for (int n = 1; n <= 10; ++n) {
      std::string sig = "`4Sig" + std::to_string(n);
      sig.resize(13, ' ');
      std::string text = "Line `%" + std::to_string(n) + "\x1b[2J";
      text.resize(55, ' ');
      wall += sig + text + std::string(12, '\0');
    }
    std::ofstream("Wall.0", std::ios::binary) << wall;
  }

  // Runs a whole session: the drop file's ANSI value ("" where the description points at none),
  // the options and keys (one a virtual second); what the caller got.
  std::string Session(const std::string& ansi, const std::string& options,
                      const std::string& keys) {
    std::ofstream("DROP.TXT") << "Ada Lovelace\r\n1\r\n25\r\n" << ansi << "\r\n2400\r\n";
    std::ofstream("LINKTO.BBS") << "DROP.TXT\r\n01 01 20\r\n02 01 02\r\n03 01 03\r\n"
                                << (ansi.empty() ? "00 00 00 1" : "04 01 01 1")
                                << "\r\n05 01 05\r\nN81\r\n0\r\n0\r\n0\r\n2\r\n";
    testing::TestDoor door;
    door.session.options.CommandTail = options;
    for (size_t i = 0; i < keys.size(); ++i) {
      door.link.ArriveAt(static_cast<double>(i) + 1, keys.substr(i, 1));
    }
    EXPECT_TRUE(door.EndsSession([&] { RunDoor(door.session); }));
    return door.link.Sent();
  }
};

TEST_F(PlainWallTest, WhoReadsItWhoIsAskedWhoLeaves) {
  struct Case {
    const char* what;
    std::string ansi, options, keys;
    bool asked, plain, drawn;
  };
  const Case cases[] = {
      {"no option, the drop file says no ANSI: asked, No leaves", "0", "", "n", true, false, false},
      {"no option, the drop file says nothing: asked, No leaves", "", "", "n", true, false, false},
      {"/T, the drop file says no ANSI: not asked, plain", "0", "/T", "q", false, true, false},
      {"/T, the drop file says nothing: asked, No is plain", "", "/T", "nq", true, true, false},
      {"/T, the drop file says nothing: asked, Yes draws", "", "/T", "yq", true, false, true},
      {"/T, ANSI: the wall, T at the prompt is plain", "1", "/T", "tq", false, true, true},
      {"no option, ANSI: T leaves like any other key", "1", "", "t", false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string sent = Session(c.ansi, c.options, c.keys);
    EXPECT_EQ(sent.find(kQuestion) != std::string::npos, c.asked);
    EXPECT_EQ(sent.find(kPlainWall) != std::string::npos, c.plain);
    EXPECT_EQ(sent.find("\x1b[2J") != std::string::npos, c.drawn || !c.plain);
    if (!c.plain) continue;
    // From the plain-text wall on: text and line ends only, the lines without their codes and
    // with their control bytes as blanks.
    std::string plain = sent.substr(sent.find(kPlainWall));
    EXPECT_EQ(FirstNonText(plain), std::string::npos) << plain;
    for (const char* line : {"1. Sig1: Line 1 [2J\r\n", "10. Sig10: Line 10 [2J\r\n"}) {
      EXPECT_NE(plain.find(line), std::string::npos) << plain;
    }
    EXPECT_NE(plain.find("A: add a line. R: read again. Any other key: leave. Your key: "),
              std::string::npos);
  }
}

}  // namespace
}  // namespace quilltag
