#include "store/echo/message_area.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "platform/failure.h"
#include "tests/wall/wall_test_support.h"

namespace quilltag::testing {
namespace {

class MessageAreaTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    std::filesystem::create_directory("area");
  }
};

// Writing a new message when the area is not as the writer last saw it.
TEST_F(MessageAreaTest, ANewMessageTakesAFreeNumberOrFailsLeavingNothingBehind) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    uint32_t after;     // the highest number the writer knows of
    uint32_t expected;  // the number it gets, 0 for a failure
    std::vector<std::pair<uint32_t, std::string>> untouched;  // files that keep their bytes
  };
  const Case cases[] = {
      // A tosser took the next two numbers since the writer looked.
      {"numbers taken by a racing tosser",
       [] {
         WriteFile(MessagePath("area", 5), "tosser's five");
         WriteFile(MessagePath("area", 6), "tosser's six");
       },
       4,
       7,
       {{5, "tosser's five"}, {6, "tosser's six"}}},
      {"never 1.msg, which the tosser keeps", [] {}, 0, 2, {}},
      {"no number left",
       [] { WriteFile(MessagePath("area", UINT32_MAX), "the last one"); },
       UINT32_MAX - 1,
       0,
       {{UINT32_MAX, "the last one"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("area");
    std::filesystem::create_directory("area");
    c.prepare();
    WriteMessageTemp("area/out.tmp", "the message");
    if (c.expected == 0) {
      EXPECT_THROW(LinkAsNewMessage("area", "area/out.tmp", c.after), DoorFailure);
    } else {
      EXPECT_EQ(LinkAsNewMessage("area", "area/out.tmp", c.after), c.expected);
      EXPECT_EQ(ReadFile(MessagePath("area", c.expected)), "the message");
      struct stat info {};
      ASSERT_EQ(::stat("area/out.tmp", &info), 0);
      EXPECT_EQ(info.st_nlink, 2u) << "the temporary file tells that it was linked";
    }
    for (const auto& [n, bytes] : c.untouched) EXPECT_EQ(ReadFile(MessagePath("area", n)), bytes);
  }
}

TEST_F(MessageAreaTest, ATemporaryFileThatCannotBeWrittenFailsWithoutAMessage) {
  // A folder under the temporary name: it can be neither removed nor replaced by a file.
  std::filesystem::create_directory("area/out.tmp");
  EXPECT_THROW(WriteMessageTemp("area/out.tmp", "the message"), DoorFailure);
  EXPECT_THROW(WriteNewMessage("missing-area", "the message"), DoorFailure);
  EXPECT_FALSE(Exists("missing-area"));
  EXPECT_FALSE(Exists(MessagePath("area", 2)));
  // A temporary file left by a killed run is replaced, not added to.
  std::filesystem::remove("area/out.tmp");
  WriteFile("area/out.tmp", "a longer message left by a killed run");
  WriteMessageTemp("area/out.tmp", "short");
  EXPECT_EQ(ReadFile("area/out.tmp"), "short");
}

TEST_F(MessageAreaTest, TheStampChangesWithTheFolderNotWithAMessageRewrittenInPlace) {
  AreaStamp first = StampOf("area");
  WriteFile(MessagePath("area", 2), "a message");
  AreaStamp second = StampOf("area");
  EXPECT_NE(first, second);
  EXPECT_TRUE(MessageExists("area", 2));
  EXPECT_FALSE(MessageExists("area", 3));
  EXPECT_THROW(StampOf(MessagePath("area", 2)), DoorFailure);
  EXPECT_THROW(StampOf("missing-area"), DoorFailure);
}

}  // namespace
}  // namespace quilltag::testing
