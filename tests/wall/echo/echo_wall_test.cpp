#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>

#include "door/testing/test_session.h"
#include "echo_test_support.h"
#include "session/diagnostic_log.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_export.h"
#include "store/echo/echo_import.h"
#include "store/echo/echo_record.h"
#include "store/echo/message_area.h"
#include "store/echo/network_posting.h"
#include "store/echo/wall_order.h"
#include "store/wall_file.h"
#include "store/wall_store.h"
#include "tests/wall/wall_test_support.h"
#include "wall/posting.h"

namespace quilltag::testing {
namespace {

// A door folder whose wall 0 is shared as board 2:1/1 over the area folder "area".
class EchoWallTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    std::filesystem::create_directory("area");
    WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1/1\nORIGIN Quill Test Board\nWALL 0\n");
    door.Connect();
    s.caller.UserName = "JOHN SMITH";
    LoadWall(s);
  }

  // A network message stored as N.msg; minute gives its posting time on 24 Dec 96 at 09:mm.
  void Arrive(uint32_t number, const std::string& text, int minute, const std::string& board,
              const std::string& serial) {
    NetworkMessage m;
    m.text = text;
    m.from = "Sig " + text;
    char date[32];
    std::snprintf(date, sizeof date, "24 Dec 96  09:%02d:00", minute);
    m.date = date;
    m.msgidBoard = m.originBoard = board;
    m.serial = serial;
    WriteFile(MessagePath("area", number), m.Bytes());
  }

  std::vector<std::string> WallTexts() {
    LoadWall(s);
    return {s.wall.WallText.begin(), s.wall.WallText.end()};
  }

  bool Post(const std::string& text, const std::string& sig) {
    double t = door.clock.Now();
    door.link.ArriveAt(t + 1, text + "\r");
    door.link.ArriveAt(t + 2, sig + "\r");
    return PostLine(s);
  }

  TestDoor door;
  Session& s = door.session;
};

TEST_F(EchoWallTest, NewMessagesGoInByPostingTimeAndTheTenNewestStay) {
  // Arrival order is not posting order; a dozen arrive, so two fall off.
  const int minutes[] = {7, 2, 11, 5, 1, 12, 3, 9, 4, 10, 8, 6};
  for (int k = 0; k < 12; ++k) {
    Arrive(2 + k, "m" + std::to_string(minutes[k]), minutes[k], "2:1/2",
           "0000000" + std::string(1, "0123456789ab"[k]));
  }
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> expected;
  for (int m = 3; m <= 12; ++m) expected.push_back("m" + std::to_string(m));
  EXPECT_EQ(WallTexts(), expected);
  EXPECT_EQ(s.wall.WallSig[9], "Sig m12");
  EXPECT_EQ(ReadFile(s.options.WallFileName).size(), 800u);
  // The batch is logged in posting-time order, the lines that stand on the wall only.
  std::string log = ReadFile("QUILLTAG.LOG");
  std::vector<std::string> logged;
  for (size_t at = log.find(" - m"); at != std::string::npos; at = log.find(" - m", at + 1)) {
    logged.push_back(log.substr(at + 3, log.find(' ', at + 3) - at - 3));
  }
  EXPECT_EQ(logged, expected);
  // Nothing new: nothing changes and the wall is not even locked for writing.
  auto before = std::filesystem::last_write_time(s.options.WallFileName);
  EXPECT_FALSE(TakeNetworkPostings(s));
  EXPECT_EQ(std::filesystem::last_write_time(s.options.WallFileName), before);
}

TEST_F(EchoWallTest, EachLineIsTakenOnceAndOwnPostingsAreSkipped) {
  Arrive(2, "first", 1, "2:1/2", "00000001");
  EXPECT_TRUE(TakeNetworkPostings(s));
  // The same packet tossed again, by a tosser that keeps no dupes, and our own message come back.
  Arrive(3, "first", 1, "2:1/2", "00000001");
  Arrive(4, "ours", 3, "2:1/1", "00000009");
  EXPECT_FALSE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "first"), 1);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "ours"), 0);
  EXPECT_EQ(texts[9], "first");
  EXPECT_FALSE(Exists(kDiagnosticLogName));
}

TEST_F(EchoWallTest, AMsgidSquattedWithAnotherLineCannotSilenceTheBoard) {
  // A hostile board sends messages under the serials 2:1/2 will use next; the real postings
  // still come onto the wall, the repeats of one take-in summed up in one diagnostic line.
  Arrive(2, "squatted one", 1, "2:1/2", "00000011");
  Arrive(3, "squatted two", 2, "2:1/2", "00000012");
  EXPECT_TRUE(TakeNetworkPostings(s));
  Arrive(4, "real one", 3, "2:1/2", "00000011");
  Arrive(5, "real two", 4, "2:1/2", "00000012");
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 6, texts.end()),
            (std::vector<std::string>{"squatted one", "squatted two", "real one", "real two"}));
  std::string diagnostics = ReadFile(kDiagnosticLogName);
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
  EXPECT_NE(diagnostics.find("MSGID 2:1/2 00000011 came before with another line; taken as its "
                             "own (and 1 more like it from 2:1/2 in this take-in)"),
            std::string::npos)
      << diagnostics;
}

TEST_F(EchoWallTest, AnAreaPurgedAndRenumberedIsReadAgainWithoutTakingAnythingTwice) {
  for (uint32_t n = 2; n <= 6; ++n) {
    Arrive(n, "old " + std::to_string(n), static_cast<int>(n), "2:1/2",
           "0000000" + std::to_string(n));
  }
  EXPECT_TRUE(TakeNetworkPostings(s));
  for (uint32_t n = 2; n <= 6; ++n) std::filesystem::remove(MessagePath("area", n));
  Arrive(2, "old 6", 6, "2:1/2", "00000006");  // kept by the purge, renumbered
  Arrive(3, "new after the purge", 7, "2:1/2", "00000007");
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 4, texts.end()),
            (std::vector<std::string>{"old 2", "old 3", "old 4", "old 5", "old 6",
                                      "new after the purge"}));
}

TEST_F(EchoWallTest, AMessageCutShortJustNowIsWaitedForWithoutHoldingBackTheRest) {
  const std::string whole = NetworkMessage{}.Bytes();
  WriteFile(MessagePath("area", 2), whole.substr(0, whole.size() - 20));
  Arrive(3, "behind it", 40, "2:1/2", "00000009");
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts()[9], "behind it");
  // While it waits, a look does nothing: no lock, no write of the wall or of QTECHO.DAT.
  auto wallTime = std::filesystem::last_write_time(s.options.WallFileName);
  auto recordTime = std::filesystem::last_write_time(kEchoRecordName);
  for (int k = 0; k < 3; ++k) EXPECT_FALSE(TakeNetworkPostings(s));
  EXPECT_EQ(std::filesystem::last_write_time(s.options.WallFileName), wallTime);
  EXPECT_EQ(std::filesystem::last_write_time(kEchoRecordName), recordTime);
  EXPECT_FALSE(Exists(kDiagnosticLogName));
  WriteFile(MessagePath("area", 2), whole);  // the tosser has finished
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(texts[8], NetworkMessage{}.text);
  EXPECT_EQ(texts[9], "behind it");
  EXPECT_FALSE(Exists(kDiagnosticLogName));
}

TEST_F(EchoWallTest, AMessageCutShortOrDatedAheadIsSkippedAfterTheGraceTime) {
  struct Case {
    const char* name;
    int mtimeOffsetMinutes;  // from now: ahead of the clock, or just written
  };
  const Case cases[] = {{"dated a day ahead", 24 * 60}, {"just written", 0}};
  uint32_t number = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kDiagnosticLogName);
    s.diagnostics.DiagnosedOnce.clear();
    const std::string whole = NetworkMessage{}.Bytes();
    const std::string path = MessagePath("area", number);
    WriteFile(path, whole.substr(0, whole.size() - 20));
    std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                               std::chrono::minutes(c.mtimeOffsetMinutes));
    Arrive(number + 1, std::string("after ") + c.name, 40, "2:1/2",
           "0000010" + std::to_string(number));
    EXPECT_TRUE(TakeNetworkPostings(s));
    EXPECT_EQ(WallTexts()[9], std::string("after ") + c.name);
    door.clock.Advance(59);
    EXPECT_FALSE(TakeNetworkPostings(s));
    EXPECT_FALSE(Exists(kDiagnosticLogName));
    door.clock.Advance(2);
    EXPECT_FALSE(TakeNetworkPostings(s));
    std::string diagnostics = ReadFile(kDiagnosticLogName);
    EXPECT_NE(diagnostics.find(std::to_string(number) + ".msg skipped"), std::string::npos)
        << diagnostics;
    // Skipped once: later looks neither say it again nor write anything.
    auto recordTime = std::filesystem::last_write_time(kEchoRecordName);
    door.clock.Advance(600);
    EXPECT_FALSE(TakeNetworkPostings(s));
    EXPECT_EQ(ReadFile(kDiagnosticLogName), diagnostics);
    EXPECT_EQ(std::filesystem::last_write_time(kEchoRecordName), recordTime);
    number += 2;
  }
}

TEST_F(EchoWallTest, BadMessagesAreSkippedWithADiagnosticAndTheRestTaken) {
  Arrive(2, "before", 1, "2:1/2", "00000001");
  WriteFile(MessagePath("area", 3), NetworkMessage{}.Bytes().substr(0, 200));
  // Cut short long ago: not a message still being written.
  std::filesystem::last_write_time(
      MessagePath("area", 3),
      std::filesystem::file_time_type::clock::now() - std::chrono::minutes(10));
  NetworkMessage forged;
  forged.originBoard = "2:1/3";
  forged.serial = "00000002";
  WriteFile(MessagePath("area", 4), forged.Bytes());
  WriteFile(MessagePath("area", 5), std::string(kMessageLimit + 1, 'x'));
  ASSERT_EQ(::mkfifo(MessagePath("area", 6).c_str(), 0600), 0);  // opening it must not block
  std::filesystem::create_symlink("/etc/passwd", MessagePath("area", 7));
  Arrive(8, "after", 2, "2:1/2", "00000003");
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(texts[8], "before");
  EXPECT_EQ(texts[9], "after");
  EXPECT_EQ(ReadFile(s.options.WallFileName).size(), 800u);
  // One line per board and kind: the forged message names 2:1/2; the files that are no message
  // name no board, and are summed up in the first one's line.
  std::string diagnostics = ReadFile(kDiagnosticLogName);
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 2) << diagnostics;
  for (const char* said :
       {"area/3.msg skipped: cut short", "(and 3 more like it naming no board in this take-in)",
        "area/4.msg skipped: forged"}) {
    EXPECT_NE(diagnostics.find(said), std::string::npos) << said << "\n" << diagnostics;
  }
  EXPECT_EQ(diagnostics.find("8.msg"), std::string::npos);
  // A bad message is reported once, not at every redraw.
  Arrive(9, "later", 3, "2:1/2", "00000004");
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(ReadFile(kDiagnosticLogName), diagnostics);
}

TEST_F(EchoWallTest, APostingBecomesAOnelinerMessageForTheTosser) {
  ASSERT_TRUE(Post("`4Hello `7network", "Quill"));
  ASSERT_TRUE(Exists(MessagePath("area", 2)));  // 1.msg is the tosser's
  std::string problem;
  auto m = DecodeStoredMessage(ReadFile(MessagePath("area", 2)), problem);
  ASSERT_TRUE(m) << problem;
  EXPECT_EQ(m->from, "Quill");
  EXPECT_EQ(m->to, "IBBS1LINE");
  EXPECT_EQ(m->subject, "InterBBS Oneliner");
  EXPECT_EQ(m->date, "24 Dec 96  10:00:02");
  EXPECT_EQ(m->attribute, kAttributeLocal);
  EXPECT_EQ(m->origNet, 1);
  EXPECT_EQ(m->origNode, 1);
  std::string serial = m->body.substr(m->body.find("MSGID: 2:1/1 ") + 13, 8);
  EXPECT_EQ(m->body, "\x01MSGID: 2:1/1 " + serial +
                         "\r\x01TZUTC: 0000\r\x01"
                         "CHRS: CP437 2\r\x01PID: QuillTag 1.0b\r"
                         "Author: Quill\rSource: Quill Test Board\rOneliner: |04Hello |07network\r"
                         "\r--- QuillTag 1.0b\r * Origin: Quill Test Board (2:1/1)\r");
  // A second posting in the same second still gets a serial of its own.
  ASSERT_TRUE(Post("Second line", "Quill"));
  auto second = DecodeStoredMessage(ReadFile(MessagePath("area", 3)), problem);
  ASSERT_TRUE(second) << problem;
  EXPECT_EQ(second->body.find(serial), std::string::npos);
  EXPECT_EQ(WallTexts()[8], "`4Hello `7network");
  EXPECT_EQ(WallTexts()[9], "Second line");
  // The door's own messages in the area are never taken back in.
  EXPECT_FALSE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts()[9], "Second line");
}

TEST_F(EchoWallTest, OwnAndNetworkPostingsInterleaveByTime) {
  // Local postings at 10:00:02 and 10:00:04; a network one from 10:00:03 arrives afterwards.
  ASSERT_TRUE(Post("local one", "Me"));
  ASSERT_TRUE(Post("local two", "Me"));
  NetworkMessage m;
  m.text = "from afar";
  m.date = "24 Dec 96  10:00:03";
  WriteFile(MessagePath("area", 10), m.Bytes());
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 7, texts.end()),
            (std::vector<std::string>{"local one", "from afar", "local two"}));
}

TEST_F(EchoWallTest, TakenPostingsAreLoggedWithTheirBoardAuthorAndSource) {
  Arrive(2, "logged text", 1, "2:1/2", "00000001");
  ASSERT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(ReadFile("QUILLTAG.LOG"),
            "12-24-1996 - 10:00:00 - Conversation 0 - network 2:1/2, Author: Sig logged text, "
            "Source: The other board\r\n"
            "Sig logged te  - logged text \r\n \r\n");
  s.options.NoLog = 1;
  Arrive(3, "not logged", 2, "2:1/2", "00000002");
  ASSERT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(ReadFile("QUILLTAG.LOG").find("not logged"), std::string::npos);
}

TEST_F(EchoWallTest, TheRecordOfSeenMsgidsStaysBounded) {
  EchoRecord record;
  for (uint32_t k = 0; k < EchoRecord::kSeenLimit + 100; ++k) {
    record.MarkSeen("2:1/2 " + std::to_string(k));
  }
  EXPECT_EQ(record.seen.size(), EchoRecord::kSeenLimit);
  EXPECT_FALSE(record.Seen("2:1/2 0"));
  EXPECT_TRUE(record.Seen("2:1/2 " + std::to_string(EchoRecord::kSeenLimit + 99)));
  EchoRecord back = DecodeEchoRecord(EncodeEchoRecord(record));
  EXPECT_EQ(back.seen, record.seen);
  EXPECT_TRUE(back.Seen("2:1/2 100"));
}

TEST_F(EchoWallTest, TheMailSideFailingLeavesTheSessionOnTheLocalWallAndKeepsPostingsForExport) {
  struct Case {
    const char* name;
    std::function<void()> breakIt;
    std::function<void()> mendIt;
    const char* said;  // in the one diagnostic line
  };
  const std::string config = "AREA area\nADDRESS 2:1/1\nORIGIN Quill Test Board\nWALL 0\n";
  const Case cases[] = {
      {"missing area", [] { std::filesystem::rename("area", "area.away"); },
       [] { std::filesystem::rename("area.away", "area"); }, "area"},
      {"area that is a file",
       [] {
         std::filesystem::rename("area", "area.away");
         WriteFile("area", "not a folder");
       },
       [] {
         std::filesystem::remove("area");
         std::filesystem::rename("area.away", "area");
       },
       "area"},
      {"broken configuration", [] { WriteFile(kEchoConfigName, "AREA area\nADDRESS 2:1\n"); },
       [&] { WriteFile(kEchoConfigName, config); }, "QTECHO.CFG line 2"},
      {"oversized QTECHO.DAT",
       [] { WriteFile(kEchoRecordName, std::string(2 * 1024 * 1024, 'x')); }, [] {}, "QTECHO.DAT"},
      {"QTECHO.CFG that is a folder",
       [] {
         std::filesystem::remove(kEchoConfigName);
         std::filesystem::create_directory(kEchoConfigName);
       },
       [&] {
         std::filesystem::remove(kEchoConfigName);
         WriteFile(kEchoConfigName, config);
       },
       "QTECHO.CFG: not a regular file (a folder)"},
      {"QTECHO.CFG too large", [&] { WriteFile(kEchoConfigName, config + std::string(9000, '#')); },
       [&] { WriteFile(kEchoConfigName, config); }, "QTECHO.CFG: larger than 8192 bytes"},
  };
  ASSERT_FALSE(TakeNetworkPostings(s));  // the record names wall 0 as the shared one
  int posted = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kDiagnosticLogName);
    s.diagnostics.DiagnosedOnce.clear();
    c.breakIt();
    EXPECT_NO_THROW(TakeNetworkPostings(s));
    EXPECT_NO_THROW(TakeNetworkPostings(s));
    const std::string text = std::string("kept while ") + c.name;
    ASSERT_TRUE(Post(text, "Me"));
    EXPECT_EQ(WallTexts()[9], text);
    EXPECT_NO_THROW(TakeNetworkPostings(s));
    std::string diagnostics = ReadFile(kDiagnosticLogName);
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    EXPECT_NE(diagnostics.find(c.said), std::string::npos) << diagnostics;
    c.mendIt();
    // The next take-in writes what was kept, once.
    TakeNetworkPostings(s);
    ++posted;
    EXPECT_FALSE(Exists(MessagePath("area", 2 + posted))) << "written twice";
    std::string problem;
    auto m = DecodeStoredMessage(ReadFile(MessagePath("area", 1 + posted)), problem);
    ASSERT_TRUE(m) << problem;
    EXPECT_NE(m->body.find(text), std::string::npos);
    EXPECT_EQ(WallTexts()[9], text);
  }
}

// A folder where QTECHO.DAT belongs: no caller is dropped, postings stand on this wall, the
// take-in takes nothing (nothing could be remembered) and says so once; mended, all goes on.
TEST_F(EchoWallTest, AFolderInPlaceOfTheRecordNeverDropsACaller) {
  Arrive(2, "waits for the record", 1, "2:1/2", "00000001");
  std::filesystem::create_directory(kEchoRecordName);
  EXPECT_NO_THROW(EXPECT_FALSE(TakeNetworkPostings(s)));
  ASSERT_TRUE(Post("stands on this wall", "Me"));
  EXPECT_NO_THROW(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts()[9], "stands on this wall");
  std::string diagnostics = ReadFile(kDiagnosticLogName);
  EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
  EXPECT_NE(diagnostics.find("QTECHO.DAT is a folder; no line is taken from the network"),
            std::string::npos)
      << diagnostics;
  std::filesystem::remove(kEchoRecordName);
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "waits for the record"), 1);
  ASSERT_TRUE(Post("leaves again", "Me"));
  EXPECT_NE(ReadFile(MessagePath("area", 3)).find("Oneliner: leaves again"), std::string::npos);
}

// A QTECHO.DAT that is not a whole record starts afresh, and the diagnostic log says so.
TEST_F(EchoWallTest, ADamagedRecordStartsAfreshWithOneLine) {
  Arrive(2, "first", 1, "2:1/2", "00000001");
  ASSERT_TRUE(TakeNetworkPostings(s));
  const std::string whole = ReadFile(kEchoRecordName);
  std::string binary;
  for (int k = 0; k < 2000; ++k) binary += static_cast<char>((k * 131 + 7) % 256);
  struct Case {
    const char* name;
    std::string bytes;
    std::string said;
  } cases[] = {
      {"binary", binary, "QTECHO.DAT damaged (line 1 not understood), started afresh"},
      {"cut short in a line", whole.substr(0, whole.size() - 7),
       "QTECHO.DAT damaged (cut short (its last line has no end)), started afresh"},
      {"a line not understood", whole + "seen zz\n",
       "QTECHO.DAT damaged (line " +
           std::to_string(std::count(whole.begin(), whole.end(), '\n') + 1) +
           " not understood), started afresh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(kDiagnosticLogName);
    s.diagnostics.DiagnosedOnce.clear();
    WriteFile(kEchoRecordName, c.bytes);
    TakeNetworkPostings(s);
    std::string diagnostics = ReadFile(kDiagnosticLogName);
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), '\n'), 1) << diagnostics;
    EXPECT_NE(diagnostics.find(c.said), std::string::npos) << diagnostics;
    // Read anew, the line already on the wall does not stand twice.
    std::vector<std::string> texts = WallTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "first"), 1);
  }
}

// 300 malformed messages a take-in, from as many made-up boards, three times over: the sysop's
// own line written before them is still in QTDIAG.LOG, and each take-in writes a few lines.
TEST_F(EchoWallTest, AFloodOfBadMessagesCannotPushTheSysopsLinesOut) {
  WriteDiagnostic(s.diagnostics,
                  "error trap: failed step \"Unknown.\": Wall.0: Read-only file system");
  uint32_t number = 2;
  for (int batch = 0; batch < 3; ++batch) {
    for (int k = 0; k < 300; ++k, ++number) {
      NetworkMessage m;
      m.ibol = true;
      m.from = "";  // no Author: malformed
      m.msgidBoard = m.originBoard = "2:9/" + std::to_string(number);
      WriteFile(MessagePath("area", number), m.Bytes());
    }
    const std::string before = ReadFile(kDiagnosticLogName);
    TakeNetworkPostings(s);
    const std::string after = ReadFile(kDiagnosticLogName);
    ASSERT_EQ(after.substr(0, before.size()), before);
    std::string added = after.substr(before.size());
    EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 5) << added;
    EXPECT_NE(added.find("and 296 more problems with the network's messages in this take-in"),
              std::string::npos)
        << added;
  }
  EXPECT_NE(ReadFile(kDiagnosticLogName).find("error trap: failed step"), std::string::npos);
  EXPECT_EQ(DecodeEchoRecord(ReadFile(kEchoRecordName)).counts.skippedMalformed, 900u);
}

// Lines on the wall when QTECHO.DAT is lost get their times back when the area is read anew,
// instead of standing twice: an older message read with them goes before them, not after.
TEST_F(EchoWallTest, ALineAlreadyOnTheWallGetsItsTimeBackWhenTheRecordIsLost) {
  Arrive(2, "taken before the loss", 5, "2:1/2", "00000001");
  ASSERT_TRUE(TakeNetworkPostings(s));
  std::filesystem::remove(kEchoRecordName);
  Arrive(3, "older, read after the loss", 1, "2:1/3", "00000002");
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "taken before the loss"), 1);
  EXPECT_EQ(std::vector<std::string>(texts.begin() + 8, texts.end()),
            (std::vector<std::string>{"older, read after the loss", "taken before the loss"}));
}

// The look before a redraw, the area as it was and quiet: it returns without the wall's lock
// (held here by another node), and a message stored later is still taken.
TEST_F(EchoWallTest, TheLookFindsNothingNewWithoutTakingTheLock) {
  Arrive(2, "first", 1, "2:1/2", "00000001");
  ASSERT_TRUE(TakeNetworkPostings(s));
  // The folder's last change lies well back: its stamp is one to trust.
  const AreaStamp stamp = StampOf("area");
  const timespec back[2] = {{0, UTIME_OMIT},
                            {static_cast<time_t>(stamp.mtimeNs / 1000000000 - 10), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "area", back, 0), 0);
  EXPECT_FALSE(TakeNetworkPostings(s));  // reads the quiet stamp
  ASSERT_TRUE(DecodeEchoRecord(ReadFile(kEchoRecordName)).stampSettled);

  int held = ::open(s.options.WallFileName.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // In a child: a wait for the lock would be cut by the alarm and end it with status 3; the
  // alarm does nothing to a look that never waits.
  int status = RunInChild([] {
    struct sigaction alarmAction {};
    alarmAction.sa_handler = [](int) {};
    ::sigaction(SIGALRM, &alarmAction, nullptr);
    ::alarm(2);
    VirtualClock clock;
    struct : StoreReport {
      void Say(const std::string&, std::string_view) override {}
    } report;
    WallStore store(StoreFolder{}, 0, clock, report);
    store.SetLockWait([] { ::_exit(3); });
    return store.TakeNetworkPostings().wall ? 2 : 0;
  });
  ::close(held);
  EXPECT_EQ(status, 0);
  Arrive(3, "later", 2, "2:1/2", "00000002");
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts()[9], "later");
}

// More than 100 postings waiting for export: the oldest is given up, with a line that says so.
TEST_F(EchoWallTest, MoreThanAHundredPostingsKeptForExportGiveUpTheOldest) {
  std::filesystem::rename("area", "area.away");
  for (size_t k = 1; k <= EchoRecord::kPendingLimit + 1; ++k) {
    ASSERT_TRUE(Post("kept " + std::to_string(k), "Me"));
  }
  EchoRecord record = DecodeEchoRecord(ReadFile(kEchoRecordName));
  ASSERT_EQ(record.pending.size(), EchoRecord::kPendingLimit);
  EXPECT_EQ(record.pending.front().text, "kept 2");
  std::string diagnostics = ReadFile(kDiagnosticLogName);
  EXPECT_NE(diagnostics.find(
                "echomail: more than 100 postings kept for export: the oldest given up (kept 1)"),
            std::string::npos)
      << diagnostics;
}

// A signature of colour codes alone shows nothing: it leaves as Anonymous.
TEST_F(EchoWallTest, ASignatureOfColourCodesOnlyLeavesAsAnonymous) {
  ASSERT_TRUE(Post("coloured signature", "`4`@"));
  std::string problem;
  auto m = DecodeStoredMessage(ReadFile(MessagePath("area", 2)), problem);
  ASSERT_TRUE(m) << problem;
  EXPECT_EQ(m->from, "Anonymous");
  EXPECT_NE(m->body.find("\rAuthor: Anonymous\r"), std::string::npos);
  EXPECT_EQ(s.wall.WallSig[9], "`4`@");
}

// A caller's typed pipe code of a colour stands on this wall as its colour code and leaves as
// that colour; what the other walls would read as a code but this wall does not (a screen code)
// leaves with its bar as the code page's vertical line, and reads as typed there.
TEST_F(EchoWallTest, ATypedColourPipeCodeLeavesAsItsColourAScreenCodeAsText) {
  ASSERT_TRUE(Post("50|50 odds |12red? |CL", "|12Bob"));
  EXPECT_EQ(WallTexts()[9], "50|50 odds `@red? |CL");
  const std::string bytes = ReadFile(MessagePath("area", 2));
  EXPECT_NE(bytes.find("Author: Bob\rSource: Quill Test Board\r"
                       "Oneliner: 50|50 odds |12red? \xb3"
                       "CL\r"),
            std::string::npos);
  MessageReading r = ReadNetworkPosting(bytes, FtnAddress{2, 1, 9, 0}, 2000000000);
  ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << r.problem;
  EXPECT_EQ(r.posting.text,
            "50|50 odds `@red? \xb3"
            "CL");
  EXPECT_EQ(r.posting.sig, "Bob");
}

// A posting kept for export carries its own date: one posted in January or February is dated in
// its own year (the calendar's months from March on count a year apart there).
TEST(EchoExport, APostingInJanuaryOrFebruaryIsDatedInItsYear) {
  VirtualClock clock;  // the board's clock on UTC, so the posting's date is its UTC time
  EchoConfig config;
  config.address = FtnAddress{2, 1, 1, 0};
  config.origin = "Quill";
  struct Case {
    CivilTime posted;
    const char* date;
  } cases[] = {
      {{2027, 1, 15, 8, 0, 0}, "15 Jan 27  08:00:00"},
      {{2028, 2, 29, 23, 59, 59}, "29 Feb 28  23:59:59"},
      {{2000, 1, 1, 0, 0, 0}, "01 Jan 00  00:00:00"},
      {{2026, 3, 1, 0, 0, 0}, "01 Mar 26  00:00:00"},
      {{2026, 12, 31, 12, 0, 0}, "31 Dec 26  12:00:00"},
  };
  for (const Case& c : cases) {
    PendingExport posting{SecondsOf(c.posted), "2:1/1 00000001", "Me", "dated"};
    std::string problem;
    auto m = DecodeStoredMessage(ComposeExportMessage(clock, "1.0b", config, posting), problem);
    ASSERT_TRUE(m) << problem;
    EXPECT_EQ(m->date, c.date);
  }
}

TEST_F(EchoWallTest, AKillBetweenQtechoDatAndTheWallIsFinishedAtTheNextTakeIn) {
  struct Case {
    const char* name;
    std::function<void()> step;  // what was cut short by the kill
    std::vector<std::string> newest;
    bool otherWriter;  // the wall was changed by another writer before the take-in
  };
  int serial = 1;
  const Case cases[] = {
      {"import",
       [&] {
         Arrive(100 * serial, "imported", serial, "2:1/2", "0000000" + std::to_string(serial));
         ++serial;
         TakeNetworkPostings(s);
       },
       {"imported"},
       false},
      {"posting", [&] { Post("posted", "Me"); }, {"imported", "posted"}, false},
      // Another writer first puts the cut-short wall in place, then makes its own change.
      {"import, another writer next",
       [&] {
         Arrive(100 * serial, "finished by the other writer", serial, "2:1/2",
                "0000000" + std::to_string(serial));
         ++serial;
         TakeNetworkPostings(s);
       },
       // The wall's time order: the other writer's line is untimed (not noted in QTECHO.DAT).
       {"other writer", "imported", "finished by the other writer", "posted"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string wallBefore = ReadFile(s.options.WallFileName);
    c.step();
    // The kill: QTECHO.DAT was written, the wall file not yet replaced.
    WriteFile(s.options.WallFileName, wallBefore);
    if (c.otherWriter) {
      PostToWall(s, "Other", "other writer");
    }
    TakeNetworkPostings(s);
    std::vector<std::string> texts = WallTexts();
    EXPECT_EQ(std::vector<std::string>(texts.end() - c.newest.size(), texts.end()), c.newest);
    for (const std::string& line : c.newest) {
      EXPECT_EQ(std::count(texts.begin(), texts.end(), line), 1) << line;
    }
    // Finished once: the next take-in changes nothing.
    EXPECT_FALSE(TakeNetworkPostings(s));
  }
  const std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(std::count(texts.begin(), texts.end(), "finished by the other writer"), 1);
  // The posting left as one message.
  int messages = 0;
  for (const auto& entry : std::filesystem::directory_iterator("area")) {
    messages += ReadFile(entry.path().string()).find("posted") != std::string::npos;
  }
  EXPECT_EQ(messages, 1);
}

TEST_F(EchoWallTest, APostingKeptForExportIsWrittenOnceWhereverAKillCutTheWriting) {
  struct Case {
    const char* name;
    bool tempWritten;
    bool tempLinked;
    int messagesAfter;
  };
  const Case cases[] = {
      {"killed before the temporary file", false, false, 1},
      {"killed with the temporary file half written", true, false, 1},
      {"killed after the link, before QTECHO.DAT", true, true, 1},
  };
  uint32_t serial = 0x100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all("area");
    std::filesystem::create_directory("area");
    EchoRecord record;
    record.serialKnown = true;
    record.lastSerial = serial;
    record.sharedWall = 0;
    char msgid[32];
    std::snprintf(msgid, sizeof msgid, "2:1/1 %08x", serial++);
    record.pending.push_back(
        {SecondsOf(BoardTime(s.clock)), msgid, "Me", "kept " + std::string(c.name)});
    WriteFile(kEchoRecordName, EncodeEchoRecord(record));
    char temp[64];
    std::snprintf(temp, sizeof temp, "area/quilltag-out-%016llx.tmp",
                  static_cast<unsigned long long>(Digest(msgid)));
    if (c.tempWritten) WriteFile(temp, "half a mess");
    if (c.tempLinked) {
      WriteFile(temp, "the whole message");
      ASSERT_EQ(::link(temp, MessagePath("area", 2).c_str()), 0);
    }
    TakeNetworkPostings(s);
    int messages = 0;
    for (const auto& entry : std::filesystem::directory_iterator("area")) {
      EXPECT_EQ(entry.path().extension(), ".msg") << "left behind: " << entry.path();
      ++messages;
    }
    EXPECT_EQ(messages, c.messagesAfter);
    EXPECT_TRUE(DecodeEchoRecord(ReadFile(kEchoRecordName)).pending.empty());
    if (!c.tempLinked) {
      EXPECT_NE(ReadFile(MessagePath("area", 2)).find(msgid), std::string::npos);
    }
    TakeNetworkPostings(s);
    EXPECT_FALSE(Exists(MessagePath("area", 3)));
  }
}

TEST_F(EchoWallTest, SerialsNeverRepeatAfterQtechoDatIsLost) {
  // The board posted often within a second: its serials ran ahead of the clock.
  ASSERT_TRUE(Post("before the loss", "Me"));
  const uint32_t ahead = static_cast<uint32_t>(SecondsOf(BoardTime(s.clock))) + 500;
  NetworkMessage own;
  own.msgidBoard = own.originBoard = "2:1/1";
  char serial[16];
  std::snprintf(serial, sizeof serial, "%08x", ahead);
  own.serial = serial;
  WriteFile(MessagePath("area", 3), own.Bytes());
  std::filesystem::remove(kEchoRecordName);
  ASSERT_TRUE(Post("after the loss", "Me"));
  std::string problem;
  auto m = DecodeStoredMessage(ReadFile(MessagePath("area", 4)), problem);
  ASSERT_TRUE(m) << problem;
  size_t at = m->body.find("MSGID: 2:1/1 ");
  ASSERT_NE(at, std::string::npos);
  EXPECT_GT(std::stoul(m->body.substr(at + 13, 8), nullptr, 16), ahead);
}

// The file system stamps a folder's changes with a coarse clock: a message stored in the same
// tick as the folder was last read leaves its stamp as it was, and must still be found.
TEST_F(EchoWallTest, AMessageStoredInTheSameTickAsTheLastReadingIsFound) {
  Arrive(2, "first", 1, "2:1/2", "00000001");
  ASSERT_TRUE(TakeNetworkPostings(s));
  const AreaStamp read = StampOf("area");
  Arrive(3, "same tick", 2, "2:1/2", "00000002");
  const timespec times[2] = {{0, UTIME_OMIT},
                             {static_cast<time_t>(read.mtimeNs / 1000000000),
                              static_cast<long>(read.mtimeNs % 1000000000)}};
  ASSERT_EQ(::utimensat(AT_FDCWD, "area", times, 0), 0);
  ASSERT_EQ(StampOf("area"), read);
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts().back(), "same tick");
}

TEST_F(EchoWallTest, AHugeBacklogIsTakenFromItsNewestMessagesOnly) {
  // A broken message among the old ones is never even read.
  WriteFile(MessagePath("area", 2), "not a message");
  for (uint32_t n = 3; n <= 1200; ++n) {
    char serial[16];
    std::snprintf(serial, sizeof serial, "%08x", n);
    Arrive(n, "line " + std::to_string(n), static_cast<int>(n % 60), "2:1/2", serial);
  }
  EXPECT_TRUE(TakeNetworkPostings(s));
  // The broken message is never read; the board's lines past its daily cap are its oldest, so
  // the newest stand on the wall.
  std::string diag = ReadFile(kDiagnosticLogName);
  EXPECT_EQ(diag.find("skipped"), std::string::npos) << diag;
  EXPECT_NE(diag.find("sent more than its 20 lines"), std::string::npos) << diag;
  std::vector<std::string> texts = WallTexts();
  EXPECT_NE(std::find(texts.begin(), texts.end(), "line 1199"), texts.end());
  EXPECT_EQ(DecodeEchoRecord(ReadFile(kEchoRecordName)).scannedUpTo, 1200u);
  EXPECT_LE(DecodeEchoRecord(ReadFile(kEchoRecordName)).seen.size(), 300u);
  EXPECT_FALSE(TakeNetworkPostings(s));
}

TEST_F(EchoWallTest, AConfigurationStartingWithAByteOrderMarkIsRead) {
  WriteFile(kEchoConfigName,
            "\xEF\xBB\xBF"
            "AREA area\nADDRESS 2:1/1\nWALL 0\n");
  Arrive(2, "through the mark", 1, "2:1/2", "00000001");
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_EQ(WallTexts()[9], "through the mark");
  EXPECT_FALSE(Exists(kDiagnosticLogName));
}

TEST_F(EchoWallTest, AnotherWallOrNoConfigurationLeavesEverythingAsBefore) {
  s.options.WallNumber = 2;
  s.options.WallFileName = "Wall.2";
  LoadWall(s);
  Arrive(2, "not for wall 2", 1, "2:1/2", "00000001");
  EXPECT_FALSE(TakeNetworkPostings(s));
  ASSERT_TRUE(Post("Posted on wall 2", "Me"));
  std::filesystem::remove(kEchoConfigName);
  s.options.WallNumber = 0;
  s.options.WallFileName = "Wall.0";
  EXPECT_FALSE(TakeNetworkPostings(s));
  ASSERT_TRUE(Post("Posted unshared", "Me"));
  EXPECT_FALSE(Exists(MessagePath("area", 3)));
  EXPECT_FALSE(Exists(kEchoRecordName));
  EXPECT_EQ(WallTexts()[9], "Posted unshared");
}

// A text that starts like a line the tossers act on travels inside its Oneliner line: another
// board reads the posting's message back as the same entry.
TEST_F(EchoWallTest, TextsThatLookLikeControlLinesTravelSafely) {
  struct Case {
    std::string text, received;
  } cases[] = {
      {"--- not a tear line", "--- not a tear line"},
      // The field's value loses the blanks around it.
      {" * Origin: not the origin (9:9/9)", "* Origin: not the origin (9:9/9)"},
      {"SEEN-BY: 1/1 2 3", "SEEN-BY: 1/1 2 3"},
      {"AREA:ELSEWHERE", "AREA:ELSEWHERE"},
      // A colour pipe code typed by the caller is the same colour at the other end; a bar that
      // starts no code there is a bar.
      {"`4|bar `% and `$|07 codes", "`4|bar `% and `$`7 codes"},
  };
  uint32_t number = 2;
  for (const Case& c : cases) {
    const std::string& text = c.text;
    ASSERT_TRUE(Post(text, "Quill"));
    MessageReading r = ReadNetworkPosting(ReadFile(MessagePath("area", number++)),
                                          FtnAddress{2, 1, 9, 0}, 2000000000);
    ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << text << ": " << r.problem;
    EXPECT_EQ(r.posting.source, "Quill Test Board");
    EXPECT_EQ(r.posting.author, "Quill");
    EXPECT_EQ(r.posting.text, c.received);
  }
}

TEST_F(EchoWallTest, PostingsDatedAheadCountFromTheirArrivalAndBuryNoLaterPosting) {
  // Ten messages dated 23 hours ahead, as a board with a wrong clock or zone would send them.
  for (int k = 0; k < 10; ++k) {
    NetworkMessage m;
    m.text = "ahead " + std::to_string(k);
    m.date = "25 Dec 96  09:00:00";
    m.serial = "0000000" + std::to_string(k);
    WriteFile(MessagePath("area", 2 + k), m.Bytes());
  }
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_FALSE(Exists(kDiagnosticLogName));
  door.clock.Advance(5);
  ASSERT_TRUE(Post("posted after them", "Me"));
  EXPECT_EQ(WallTexts()[9], "posted after them");
  // A board far behind, in another zone, that carries a time zone is placed by it.
  NetworkMessage west;
  west.text = "from New York";
  west.date = "24 Dec 96  05:00:08";  // 10:00:08 UTC: between the posting and the next one
  west.tzutc = "-0500";
  west.serial = "000000aa";
  ASSERT_TRUE(Post("posted a little later", "Me"));
  WriteFile(MessagePath("area", ListMessageNumbers("area").back() + 1), west.Bytes());
  EXPECT_TRUE(TakeNetworkPostings(s));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(
      std::vector<std::string>(texts.begin() + 7, texts.end()),
      (std::vector<std::string>{"posted after them", "from New York", "posted a little later"}));
}

TEST_F(EchoWallTest, ALocalClockPutBackChangesNothingInTheOrder) {
  ASSERT_TRUE(Post("before the change", "Me"));
  door.clock.SetDate("12-23-1996");  // the clock's texts now read a day earlier
  ASSERT_TRUE(Post("after the change", "Me"));
  std::vector<std::string> texts = WallTexts();
  EXPECT_EQ(texts[8], "before the change");
  EXPECT_EQ(texts[9], "after the change");
}

TEST_F(EchoWallTest, OtherTrafficIsPassedOverAndALongOnelinerTakesUpToThreeEntries) {
  StoredMessage lastCall = NetworkMessage{}.Message();
  lastCall.to = "ibbslastcall";
  lastCall.subject = "ibbslastcall-data";
  WriteFile(MessagePath("area", 2), EncodeStoredMessage(lastCall));
  NetworkMessage longOne;
  longOne.ibol = true;
  longOne.from = "Remote Rita";
  longOne.text = "";
  for (int k = 0; k < 30; ++k) longOne.text += "word" + std::to_string(k) + " ";
  WriteFile(MessagePath("area", 3), longOne.Bytes());
  EXPECT_TRUE(TakeNetworkPostings(s));
  EXPECT_FALSE(Exists(kDiagnosticLogName));
  std::vector<std::string> texts = WallTexts();
  EXPECT_NE(s.wall.WallSig[6], "Remote Rita");
  EXPECT_EQ(texts[7].substr(0, 12), "word0 word1 ");
  EXPECT_EQ(texts[7].substr(texts[7].size() - 6), " word8");
  EXPECT_EQ(texts[8].substr(0, 6), "word9 ");
  EXPECT_EQ(texts[9].substr(texts[9].size() - 7), " word24");
  for (size_t k = 7; k < 10; ++k) {
    EXPECT_LE(texts[k].size(), kTextBytes);
    EXPECT_EQ(s.wall.WallSig[k], "Remote Rita");
  }
  // Logged once, whole, with its author and source.
  std::string log = ReadFile("QUILLTAG.LOG");
  EXPECT_NE(log.find("network 2:1/2, Author: Remote Rita, Source: The other board\r\n"
                     "Remote Rita  - word0 word1"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("word28 word29 \r\n"), std::string::npos);
  EXPECT_EQ(log.find("ibbslastcall"), std::string::npos);
}

TEST_F(EchoWallTest, ARecordOfLocalTimesIsMovedToUtcOnceAndKeepsSources) {
  // Written by an earlier version: five words a timed line, times on the local clock.
  EchoRecord record = DecodeEchoRecord("serial 5\nscanned 3\ntimed 7200 61 62 63\n");
  ASSERT_EQ(record.timed.size(), 1u);
  EXPECT_FALSE(record.timesInUtc);
  TimeRecordInUtc(record, 60);
  EXPECT_EQ(record.timed[0].time, 3600);
  TimeRecordInUtc(record, 60);
  EXPECT_EQ(record.timed[0].time, 3600);
  record.timed[0].source = "Board B";
  record.AddTimed({4000, "2:1/1 1", "me", "mine", ""});
  EchoRecord back = DecodeEchoRecord(EncodeEchoRecord(record));
  EXPECT_TRUE(back.timesInUtc);
  ASSERT_EQ(back.timed.size(), 2u);
  EXPECT_EQ(back.timed[0].time, 3600);
  EXPECT_EQ(back.timed[0].msgid, "a");
  EXPECT_EQ(back.timed[0].source, "Board B");
  EXPECT_EQ(back.timed[1].source, "");
  EXPECT_EQ(back.lastSerial, 5u);
}

}  // namespace
}  // namespace quilltag::testing
