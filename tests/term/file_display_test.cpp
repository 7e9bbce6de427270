#include "term/file_display.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/failure.h"
#include "platform/kept_file_copy.h"
#include "term/output.h"
#include "tests/support/temp_folder.h"

namespace quilltag {
namespace {

using namespace std::string_literals;
using testing::TestDoor;

class ShowFileTest : public testing::InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    dir_ = Folder().string();
  }
  std::string Write(const std::string& bytes) {
    path_ = dir_ + "/BACK.ANS";
    std::ofstream(path_, std::ios::binary) << bytes;
    return path_;
  }

  TestDoor door;
  std::string dir_;
  std::string path_;
};

struct FileCase {
  const char* name;
  std::string bytes;
  std::string sent;
  std::string row1;  // local row 1, trailing blanks removed
};

class ShowFileLines : public ShowFileTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ShowFileLines, SendsLinesBackToBack) {
  const FileCase& c = GetParam();
  door.Connect();
  ShowFile(door.session.output, Write(c.bytes));
  EXPECT_EQ(door.link.Sent(), c.sent);
  EXPECT_EQ(door.RowText(1), c.row1);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ShowFileLines,
    ::testing::Values(FileCase{"CrLfLinesJoin", "ab\r\ncd\r\n", "abcd", "abcd"},
                      FileCase{"CrAloneEndsALine", "a\r\rb\r", "ab", "ab"},
                      FileCase{"LoneLineFeedStaysInTheLine", "ab\ncd", "ab\ncd", "abcd"},
                      FileCase{"ZeroBytesDropped", "a\0b\r\0\ncd"s, "abcd", "abcd"},
                      FileCase{"ZeroBytesAloneOnALineOrAtTheEnd", "\0\0ab\r\n\0\r\ncd\r\n\0\0"s,
                               "abcd", "abcd"},
                      FileCase{"CtrlZEndsTheFile",
                               "ab\r\ncd\x1a"
                               "ef\r\n",
                               "abcd", "abcd"},
                      FileCase{"LastLineWithoutLineEnd", "ab\r\nlast", "ablast", "ablast"},
                      FileCase{"EmptyFile", "", "", ""},
                      FileCase{"TrailingBackquoteOfALineDropped", "a`\r\nb", "ab", "ab"},
                      FileCase{"ColourCodesConverted", "`%Hi\r\n", "\x1b[1;37;40mHi", "Hi"},
                      FileCase{"SequenceSplitOverLinesIsNotFollowedLocally", "\x1b[1;\r\n33mX",
                               "\x1b[1;33mX", "33mX"}),
    [](const ::testing::TestParamInfo<FileCase>& info) { return std::string(info.param.name); });

TEST_F(ShowFileTest, LongLineHasNoLimit) {
  std::string line(100000, 'x');
  ShowFile(door.session.output, Write(line + "\r\n"));
  EXPECT_EQ(door.link.Sent(), line);
}

TEST_F(ShowFileTest, BackdropsUpToAMegabyteAreShown) {
  std::string line(1024 * 1024 - 2, 'x');
  ShowFile(door.session.output, Write(line + "\r\n"));
  EXPECT_EQ(door.link.Sent(), line);
}

// What cannot be a backdrop fails before anything is sent: a file past 1 MB, a device that never
// ends, a FIFO that would hold the door in open().
TEST_F(ShowFileTest, PlantedBackdropsAreFailures) {
  struct PlantedCase {
    const char* label;
    std::function<std::string()> plant;
    const char* reason;
  };
  const std::vector<PlantedCase> cases = {
      {"one byte past 1 MB", [&] { return Write(std::string(1024 * 1024 + 1, 'x')); },
       "larger than 1 MB"},
      {"a link to /dev/zero",
       [&] {
         path_ = dir_ + "/BACK.ANS";
         EXPECT_EQ(::symlink("/dev/zero", path_.c_str()), 0);
         return path_;
       },
       "not a regular file (a character device)"},
      {"a FIFO",
       [&] {
         path_ = dir_ + "/BACK.ANS";
         EXPECT_EQ(::mkfifo(path_.c_str(), 0600), 0);
         return path_;
       },
       "not a regular file (a FIFO)"},
  };
  for (const PlantedCase& c : cases) {
    SCOPED_TRACE(c.label);
    std::string name = c.plant();
    try {
      ShowFile(door.session.output, name);
      ADD_FAILURE() << "no failure";
    } catch (const DoorFailure& failure) {
      EXPECT_EQ(std::string(failure.what()), name + ": " + c.reason);
    }
    EXPECT_EQ(door.link.Sent(), "");
    std::remove(path_.c_str());
  }
}

// A long line goes out in pieces; what the caller gets and the local screen shows is the same as
// for the line in one piece, whatever stands where a piece would end.
TEST_F(ShowFileTest, LongLinesLookTheSameInPieces) {
  auto repeat = [](const std::string& unit, size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += unit;
    return text.substr(0, bytes);
  };
  struct LineCase {
    const char* label;
    std::string line;
  };
  const std::vector<LineCase> cases = {
      {"colour codes throughout", repeat("`%A`1b``c", 20000)},
      {"a code at every odd offset", "x" + repeat("`4", 20001)},
      {"cursor moves throughout", repeat("\x1b[3;7Hab\x1b[1;31mZ", 20000)},
      {"a code inside a sequence", repeat("\x1b[`%12;4H", 20000)},
      {"one endless sequence", "\x1b[" + repeat("9;", 20000) + "m tail"},
      {"a lone backquote at the end", repeat("abc", 4096 + 1) + "`"},
      {"backspaces and line feeds", repeat("ab\b\ncd", 20000)},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.label);
    TestDoor whole;
    whole.session.local.screen.MoveTo(1, 1);
    PrintColor(whole.session.output, c.line);
    TestDoor pieces;
    ShowFile(pieces.session.output, Write(c.line + "\r"));
    EXPECT_EQ(pieces.link.Sent(), whole.link.Sent());
    for (int row = 1; row <= 25; ++row) {
      ASSERT_EQ(pieces.Row(row), whole.Row(row)) << "row " << row;
    }
    EXPECT_EQ(pieces.session.local.screen.Row(), whole.session.local.screen.Row());
    EXPECT_EQ(pieces.session.local.screen.Col(), whole.session.local.screen.Col());
    EXPECT_EQ(pieces.session.local.CurFore, whole.session.local.CurFore);
    EXPECT_EQ(pieces.session.output.LastColor, whole.session.output.LastColor);
  }
}

TEST_F(ShowFileTest, MissingFileIsAFailure) {
  EXPECT_THROW(ShowFile(door.session.output, dir_ + "/NONE.ANS"), DoorFailure);
}

TEST_F(ShowFileTest, UnreadableFileIsAFailure) {
  ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0700), 0);
  EXPECT_THROW(ShowFile(door.session.output, dir_ + "/sub"), DoorFailure);
}

TEST_F(ShowFileTest, LostCarrierEndsAfterTheCurrentLine) {
  door.Connect();
  door.link.DropCarrierAfterSending(2);
  std::string name = Write("ab\r\ncd\r\nef\r\n");
  EXPECT_TRUE(door.EndsSession([&] { ShowFile(door.session.output, name); }));
  EXPECT_EQ(door.link.Sent(), "ab");
  EXPECT_EQ(door.link.Closes(), 1);
}

// Fault injection for the backdrop's file: reads of a few bytes each, the read numbered
// failingRead failing with EIO, and an open that fails (too many open files) when told.
struct InjectedFaults {
  int readsDone = 0;
  int failingRead = 0;  // 0: none fails
  size_t bytesPerRead = 5;
  bool openFails = false;
};
InjectedFaults g_faults;

FileHandle OpenUnlessTold(const std::string& path) {
  if (g_faults.openFails) {
    errno = EMFILE;
    throw DoorFailure("open " + path + ": " + std::strerror(errno));
  }
  return KeptFileCopy::OpenForReading(path);
}

long ReadUntilTheFailingRead(int fd, void* buffer, size_t bytes) {
  if (++g_faults.readsDone == g_faults.failingRead) {
    errno = EIO;
    return -1;
  }
  return KeptFileCopy::ReadSome(fd, buffer, std::min(bytes, g_faults.bytesPerRead));
}

double LongAgo() {
  return KeptFileCopy::RealNow() + 10 * KeptFileCopy::kSettleSeconds;
}

class ShowFileFaults : public ShowFileTest {
 protected:
  void SetUp() override {
    ShowFileTest::SetUp();
    g_faults = InjectedFaults{};
    door.session.output.backdropFile =
        KeptFileCopy(LongAgo, KeptFileCopy::FileCalls{OpenUnlessTold, ReadUntilTheFailingRead});
    door.Connect();
  }
};

// A read failing part-way shows every whole line read before it, on both screens, and then
// fails; a Ctrl-Z read before it ends the file, so nothing fails.
TEST_F(ShowFileFaults, AReadFailingPartWayShowsTheWholeLinesReadBeforeIt) {
  struct ReadCase {
    const char* label;
    std::string bytes;
    int failingRead;
    std::string shown;
    bool fails;
  };
  const std::vector<ReadCase> cases = {
      {"the first read", "ab\r\ncd\r\nef\r\n", 1, "", true},
      {"the second read, inside line 2", "ab\r\ncd\r\nef\r\n", 2, "ab", true},
      {"the third read, inside line 3", "ab\r\ncd\r\nef\r\n", 3, "abcd", true},
      {"a line end split from its line feed", "abcd\r\nef", 2, "abcd", true},
      {"the read past the end", "ab\r\ncd", 3, "ab", true},
      {"after a Ctrl-Z", "ab\r\x1ajunk and more", 2, "ab", false},
      {"no read fails", "ab\r\ncd\r\nef", 0, "abcdef", false},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    g_faults = InjectedFaults{};
    g_faults.failingRead = c.failingRead;
    door.link.ClearSent();
    door.session.local.screen.Clear();
    std::string name = Write(c.bytes);
    bool failed = false;
    try {
      ShowFile(door.session.output, name);
    } catch (const DoorFailure& failure) {
      failed = true;
      EXPECT_NE(std::string(failure.what()).find("read " + name), std::string::npos);
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(door.link.Sent(), c.shown);
    EXPECT_EQ(door.RowText(1), c.shown);
  }
}

// A backdrop whose kept copy still matches the file (same size and times) but which can no longer
// be opened is a failure, as it is without a copy: the copy does not stand in for it.
TEST_F(ShowFileFaults, ABackdropThatCannotBeOpenedFailsThoughItsCopyIsKept) {
  std::string name = Write("ab\r\ncd\r\n");
  ShowFile(door.session.output, name);
  ShowFile(door.session.output, name);
  EXPECT_EQ(door.session.output.backdropFile.DiskReads(), 1u) << "the copy is kept";
  door.link.ClearSent();
  g_faults.openFails = true;
  try {
    ShowFile(door.session.output, name);
    ADD_FAILURE() << "drawn from the copy";
  } catch (const DoorFailure& failure) {
    EXPECT_EQ(std::string(failure.what()), "open " + name + ": Too many open files");
  }
  EXPECT_EQ(door.link.Sent(), "");
}

}  // namespace
}  // namespace quilltag
