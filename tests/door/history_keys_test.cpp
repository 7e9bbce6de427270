// The door with and without /H: H at the command prompt pages back through the wall's earlier
// lines and the session goes on; without /H the door is as it always was, H leaving like any key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "door/startup.h"
#include "door/testing/test_session.h"
#include "store/history_file.h"
#include "tests/support/temp_folder.h"

namespace quilltag {
namespace {

namespace fs = std::filesystem;

size_t Count(const std::string& haystack, const std::string& needle) {
  size_t count = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// A door folder with the shipped themes, a caller on port 1, and a wall of lines 11-20 whose
// history holds lines 1-20.
class HistoryKeysTest : public testing::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    for (const auto& entry : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
      fs::copy_file(entry.path(), Folder() / entry.path().filename());
    }
    std::ofstream("DROP.TXT") << "Ada Lovelace\r\n1\r\n25\r\n1\r\n2400\r\n";
    std::ofstream("LINKTO.BBS") << "DROP.TXT\r\n01 01 20\r\n02 01 02\r\n03 01 03\r\n"
                                   "04 01 01 1\r\n05 01 05\r\nN81\r\n0\r\n0\r\n0\r\n2\r\n";
    History history;
    std::string wall;
    for (int n = 1; n <= 20; ++n) {
      HistoryLine line;
      line.number = static_cast<uint64_t>(n);
      line.posted = 851418000 + n;
      line.sig = "Sig" + std::to_string(n);
      line.text = "History line " + std::to_string(n);
      history.lines.push_back(line);
      if (n > 10) {
        std::string record = line.sig;
        record.resize(13, ' ');
        std::string text = line.text;
        text.resize(55, ' ');
        wall += record + text + std::string(12, '\0');
      }
    }
    history.next = 21;
    std::ofstream("QTHIST.0", std::ios::binary) << EncodeHistory(history, 0);
    std::ofstream("Wall.0", std::ios::binary) << wall;
  }

  // Runs a whole session with the options and keys (one a virtual second); what the caller got.
  std::string Session(const std::string& options, const std::string& keys) {
    testing::TestDoor door;
    door.session.options.CommandTail = options;
    for (size_t i = 0; i < keys.size(); ++i) {
      door.link.ArriveAt(static_cast<double>(i) + 1, keys.substr(i, 1));
    }
    EXPECT_TRUE(door.EndsSession([&] { RunDoor(door.session); }));
    return door.link.Sent();
  }
};

TEST_F(HistoryKeysTest, WithoutTheOptionHLeavesLikeAnyOtherKey) {
  std::string withH = Session("", "h");
  std::string withQ = Session("", "q");
  // The key is echoed at the prompt; everything else is the same, byte for byte.
  ASSERT_EQ(Count(withH, "_\bh"), 1u);
  withH.replace(withH.find("_\bh"), 3, "_\bq");
  EXPECT_EQ(withH, withQ);
  EXPECT_EQ(withQ.find("History \x1b"), std::string::npos);
}

TEST_F(HistoryKeysTest, WithTheOptionHShowsEarlierLinesAndTheSessionGoesOn) {
  std::string sent = Session("/H", "hxq");
  EXPECT_NE(sent.find("History line 10"), std::string::npos);
  EXPECT_NE(sent.find("History \x1b[1;37;40m1-10"), std::string::npos) << sent.substr(0, 400);
  // The wall, the page, the wall again as it stands, then the end: four clears of the screen.
  EXPECT_EQ(Count(sent, "\x1b[2J"), 4u);
  // After the page, the wall's lines are drawn again before the session ends at q.
  size_t page = sent.find("History line 1\x1b");
  ASSERT_NE(page, std::string::npos);
  EXPECT_NE(sent.find("History line 20", page), std::string::npos);
  EXPECT_EQ(sent.substr(sent.size() - 10), "\x1b[2J\x1b[1;1H");
}

// The backdrop's prompt row names the wall's keys; on a history page A goes back to the wall, so
// the row names the page's own keys there, and the wall's again once the caller is back.
TEST_F(HistoryKeysTest, ThePromptRowNamesTheKeysOfThePageShown) {
  struct RowCase {
    const char* label;
    std::string keys;  // the session then ends at the idle limit
    bool historyKeys;
  };
  const std::vector<RowCase> cases = {
      {"the wall", "", false},
      {"a history page", "h", true},
      {"the oldest page", "hh", true},
      {"back on the wall", "hx", false},
  };
  for (const RowCase& c : cases) {
    SCOPED_TRACE(c.label);
    testing::TestDoor door;
    door.session.options.CommandTail = "/H";
    for (size_t i = 0; i < c.keys.size(); ++i) {
      door.link.ArriveAt(static_cast<double>(i) + 1, c.keys.substr(i, 1));
    }
    EXPECT_TRUE(door.EndsSession([&] { RunDoor(door.session); }));
    std::string row = door.RowText(door.session.Layout.KeyRow);
    EXPECT_EQ(row.find("[H] Older  [N] Newer  [other] Wall") != std::string::npos, c.historyKeys)
        << row;
    EXPECT_EQ(row.find("[A] Add a line") != std::string::npos, !c.historyKeys) << row;
  }
}

}  // namespace
}  // namespace quilltag
