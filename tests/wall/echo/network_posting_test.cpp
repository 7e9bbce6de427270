#include "wall/echo/network_posting.h"

#include <gtest/gtest.h>

#include <random>

#include "echo_test_support.h"
#include "wall/echo/stored_message.h"

namespace quilltag::testing {
namespace {

const FtnAddress kOwn{2, 1, 1, 0};
// 24 Dec 1996 10:00:00, the virtual clock's first moment.
const int64_t kNow = SecondsOf(CivilTime{1996, 12, 24, 10, 0, 0});

MessageReading Read(const std::string& bytes) {
  return ReadNetworkPosting(bytes, kOwn, kNow);
}

TEST(NetworkPosting, AWellFormedMessageGivesItsEntryAndBoard) {
  NetworkMessage m;
  m.text = "`4Red `7and plain";
  MessageReading r = Read(m.Bytes());
  ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << r.problem;
  EXPECT_EQ(r.posting.msgid, "2:1/2 00000001");
  EXPECT_EQ(r.posting.board, (FtnAddress{2, 1, 2, 0}));
  EXPECT_EQ(r.posting.sig, "Bob");
  EXPECT_EQ(r.posting.text, "`4Red `7and plain");
  EXPECT_EQ(r.posting.time, SecondsOf(CivilTime{1996, 12, 24, 9, 30, 0}));
}

TEST(NetworkPosting, FieldsAreCutAndCleanedLikeStoredEntries) {
  struct Case {
    std::string from, text, sig, wallText;
  } cases[] = {
      {"A sender name longer than thirteen", "short", "A sender name", "short"},
      {"Esc\x1b[2J", "Bell\x07 and tab\there", "Esc [2J", "Bell  and tab here"},
      {"", "text", "Anonymous", "text"},
      {"Del\x7f", std::string(70, 'x'), "Del", std::string(55, 'x')},
      {"Trailing   ", "ends in blanks    ", "Trailing", "ends in blanks"},
      {"\xb0\xb1\xb2", "\x8d soft return stays", "\xb0\xb1\xb2", "\x8d soft return stays"},
  };
  for (const Case& c : cases) {
    NetworkMessage m;
    m.from = c.from;
    m.text = c.text;
    MessageReading r = Read(m.Bytes());
    ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << r.problem;
    EXPECT_EQ(r.posting.sig, c.sig) << c.from;
    EXPECT_EQ(r.posting.text, c.wallText) << c.text;
  }
}

TEST(NetworkPosting, OwnPostingsAreRecognisedWhateverElseTheySay) {
  NetworkMessage m;
  m.msgidBoard = "2:1/1";
  m.originBoard = "2:9/9";  // an own message is never taken, so it is not judged either
  EXPECT_EQ(Read(m.Bytes()).verdict, MessageVerdict::kOwn);
  m.msgidBoard = "2:1/1@fidonet";
  EXPECT_EQ(Read(m.Bytes()).verdict, MessageVerdict::kOwn);
}

// Malformed, truncated, oversized and forged messages: each refused with a reason, none taken.
TEST(NetworkPosting, BadMessagesAreRefusedWithAReason) {
  const std::string good = NetworkMessage{}.Bytes();
  std::string noMsgid = good;
  noMsgid.replace(noMsgid.find("MSGID"), 5, "XSGID");
  auto with = [](auto change) {
    NetworkMessage m;
    change(m);
    return m.Bytes();
  };
  struct Case {
    const char* what;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"empty file", "", "cut short"},
      {"header only", good.substr(0, kMessageHeaderBytes), "cut short"},
      {"body without its NUL", good.substr(0, good.size() - 1), "no end"},
      {"from field without NUL", std::string(36, 'F') + good.substr(36), "from field"},
      {"date field without NUL", good.substr(0, 144) + std::string(20, '9') + good.substr(164),
       "date field"},
      {"oversized", good + std::string(kMessageLimit, 'x'), "larger than"},
      {"no MSGID", noMsgid, "no MSGID"},
      {"empty MSGID", with([](NetworkMessage& m) {
         m.msgidBoard = "";
         m.serial = "";
       }),
       "empty MSGID"},
      {"MSGID not an address", with([](NetworkMessage& m) { m.msgidBoard = "nowhere"; }),
       "not an address"},
      {"MSGID serial not hex", with([](NetworkMessage& m) { m.serial = "xyz"; }), "not an address"},
      {"MSGID serial too long", with([](NetworkMessage& m) { m.serial = "123456789"; }),
       "not an address"},
      {"MSGID with escape", with([](NetworkMessage& m) { m.msgidBoard = "2:1/2@\x1b[2J"; }),
       "control"},
      {"two MSGIDs",
       with([](NetworkMessage& m) { m.extraKludges = "\x01MSGID: 2:1/3 00000002\r"; }),
       "two MSGID"},
      {"origin names another board", with([](NetworkMessage& m) { m.originBoard = "2:1/3"; }),
       "forged"},
      {"origin line without address", with([](NetworkMessage& m) { m.originBoard = "nowhere"; }),
       "no origin"},
      {"dated two days ahead", with([](NetworkMessage& m) { m.date = "26 Dec 96  10:00:00"; }),
       "forged"},
      {"impossible date", with([](NetworkMessage& m) { m.date = "31 Feb 96  10:00:00"; }),
       "no valid date"},
      {"no date", with([](NetworkMessage& m) { m.date = ""; }), "no valid date"},
      {"no text", with([](NetworkMessage& m) { m.text = "   "; }), "no text"},
  };
  for (const Case& c : cases) {
    MessageReading r = Read(c.bytes);
    EXPECT_EQ(r.verdict, MessageVerdict::kRejected) << c.what;
    EXPECT_NE(r.problem.find(c.reason), std::string::npos) << c.what << ": " << r.problem;
  }
}

TEST(NetworkPosting, EveryCutOfAGoodMessageIsRefusedNotMisread) {
  const std::string good = NetworkMessage{}.Bytes();
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_EQ(Read(good.substr(0, length)).verdict, MessageVerdict::kRejected) << length;
  }
  EXPECT_EQ(Read(good).verdict, MessageVerdict::kTaken);
}

TEST(NetworkPosting, RandomDamageNeverGivesAnEntryOutsideItsFields) {
  const std::string good = NetworkMessage{}.Bytes();
  std::mt19937 random(14);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes = good;
    int flips = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
    MessageReading r = Read(bytes);
    if (r.verdict != MessageVerdict::kTaken) continue;
    EXPECT_LE(r.posting.sig.size(), 13u);
    EXPECT_LE(r.posting.text.size(), 55u);
    EXPECT_FALSE(r.posting.text.empty());
    for (unsigned char c : r.posting.sig + r.posting.text) EXPECT_TRUE(c >= 32 && c != 127);
    EXPECT_LE(r.posting.time, kNow + 24 * 3600);
  }
}

TEST(StoredMessage, WrittenFieldsReadBackAndJunkAfterTheirNulIsIgnored) {
  StoredMessage m;
  m.from = std::string(50, 'f');  // cut to leave room for the NUL
  m.to = "All";
  m.subject = "QuillTag wall";
  m.date = "02 Jan 07  03:04:05";
  m.origNet = 1;
  m.origNode = 513;
  m.attribute = kAttributeLocal;
  m.body = "line\r";
  std::string bytes = EncodeStoredMessage(m);
  ASSERT_EQ(bytes.size(), kMessageHeaderBytes + 6);
  EXPECT_EQ(bytes.substr(144, 20), std::string("02 Jan 07  03:04:05") + '\0');
  EXPECT_EQ(static_cast<unsigned char>(bytes[168]), 1);  // orig node, low byte first
  EXPECT_EQ(static_cast<unsigned char>(bytes[169]), 2);
  EXPECT_EQ(static_cast<unsigned char>(bytes[187]), 1);  // attribute 0x0100
  bytes[40] = 'J';                                       // after the NUL of "All"
  std::string problem;
  auto back = DecodeStoredMessage(bytes, problem);
  ASSERT_TRUE(back) << problem;
  EXPECT_EQ(back->from, std::string(35, 'f'));
  EXPECT_EQ(back->to, "All");
  EXPECT_EQ(back->origNode, 513);
  EXPECT_EQ(back->attribute, kAttributeLocal);
  EXPECT_EQ(back->body, "line\r");
}

TEST(StoredMessage, DatesOfBothCommonFormsAndTheirYears) {
  struct Case {
    const char* text;
    std::optional<CivilTime> time;
  } cases[] = {
      {"24 Dec 96  09:30:00", CivilTime{1996, 12, 24, 9, 30, 0}},
      {"01 Jan 26  00:00:59", CivilTime{2026, 1, 1, 0, 0, 59}},
      {"Tue  3 Feb 80 17:05", CivilTime{1980, 2, 3, 17, 5, 0}},
      {"29 Feb 00  12:00:00", CivilTime{2000, 2, 29, 12, 0, 0}},
      {"29 Feb 01  12:00:00", std::nullopt},
      {"24 Foo 96  09:30:00", std::nullopt},
      {"24 Dec 96  24:00:00", std::nullopt},
      {"24 Dec 96  09:30:00 x", std::nullopt},
      {"24 Dec 1996 09:30:00", std::nullopt},
  };
  for (const Case& c : cases) {
    auto t = ParseMessageDate(c.text);
    ASSERT_EQ(t.has_value(), c.time.has_value()) << c.text;
    if (t) {
      EXPECT_EQ(SecondsOf(*t), SecondsOf(*c.time)) << c.text;
    }
  }
  EXPECT_EQ(MessageDate(CivilTime{2026, 12, 13, 5, 4, 3}), "13 Dec 26  05:04:03");
  EXPECT_EQ(SecondsOf(CivilTime{1970, 1, 2, 0, 0, 1}), 86401);
}

}  // namespace
}  // namespace quilltag::testing
