/*
 * Tests how ReadNetworkPosting turns the raw bytes of a stored network message into a verdict of
 * taken, own, ignored or rejected, together with a posting or a problem text. Every reading uses
 * one fixed own address and one fixed arrival time. Messages are built either from the support
 * NetworkMessage or from a StoredMessage passed through EncodeStoredMessage. Taken postings go on
 * to WallEntriesOf, which splits their text into wall entries. The later tests cover the helpers
 * that reading depends on: word wrapping, the two colour-code schemes, the stored-message layout,
 * dates, TZUTC offsets and rounding of the local offset.
 */
#include "store/echo/network_posting.h"

#include <gtest/gtest.h>

#include <random>

#include "echo_test_support.h"
#include "store/echo/entry_wrap.h"
#include "store/echo/pipe_codes.h"
#include "store/echo/stored_message.h"
#include "store/wall_record.h"

namespace quilltag::testing {
namespace {

// This board's own address: a message whose MSGID names this address, with or without an @domain
// after it, reads as kOwn rather than taken.
const FtnAddress kOwn{2, 1, 1, 0};
// 24 Dec 1996 10:00:00, the virtual clock's first moment.
const int64_t kNow = SecondsOf(CivilTime{1996, 12, 24, 10, 0, 0});

// Every reading shares the same own address and arrival moment, so the clamping of future dates to
// kNow gives the same result in every test.
MessageReading Read(const std::string& bytes) {
  return ReadNetworkPosting(bytes, kOwn, kNow);
}

TEST(NetworkPosting, AWellFormedMessageGivesItsEntryAndBoard) {
  NetworkMessage m;
  m.text = "`4Red `7and plain";
  // The default NetworkMessage is dated half an hour before kNow, so its time comes through
  // unclamped, and its MSGID board is also its posting board.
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
  // Worked rows: the sender name is cut to 13 bytes; controls (escape, BEL, tab) each become a
  // blank, so "Bell\x07 and" keeps two blanks. DEL goes and trailing blanks are trimmed, text is
  // cut to 55 bytes, an empty sender becomes "Anonymous", and bytes of 128 and up are kept.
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
  // The domain after @ plays no part in the own-address comparison.
  m.msgidBoard = "2:1/1@fidonet";
  EXPECT_EQ(Read(m.Bytes()).verdict, MessageVerdict::kOwn);
}

// Malformed, truncated, oversized and forged messages: each refused with a reason, none taken.
TEST(NetworkPosting, BadMessagesAreRefusedWithAReason) {
  // Each refusal row below is this default message with one thing broken, so a row fails for its
  // stated reason alone.
  const std::string good = NetworkMessage{}.Bytes();
  std::string noMsgid = good;
  // Renaming the kludge in place keeps every length and offset the same, so only the MSGID's
  // absence changes.
  noMsgid.replace(noMsgid.find("MSGID"), 5, "XSGID");
  // Builds a default message, lets the given function alter its fields, and returns the encoded
  // bytes.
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
         // With both the board and the serial blank, the kludge is still present but holds
         // nothing.
         m.msgidBoard = "";
         m.serial = "";
       }),
       "empty MSGID"},
      {"MSGID not an address", with([](NetworkMessage& m) { m.msgidBoard = "nowhere"; }),
       "not an address"},
      {"MSGID serial not hex", with([](NetworkMessage& m) { m.serial = "xyz"; }), "not an address"},
      {"MSGID serial too long", with([](NetworkMessage& m) { m.serial = "123456789"; }),
       "not an address"},
      {"MSGID longer than 128 bytes",
       with([](NetworkMessage& m) { m.msgidBoard = std::string(120, '9') + ".fsx@2:1/2"; }),
       "longer than 128 bytes"},
      {"MSGID with escape", with([](NetworkMessage& m) { m.msgidBoard = "2:1/2@\x1b[2J"; }),
       "control"},
      {"two MSGIDs",
       with([](NetworkMessage& m) { m.extraKludges = "\x01MSGID: 2:1/3 00000002\r"; }),
       "two MSGID"},
      {"origin names another board", with([](NetworkMessage& m) { m.originBoard = "2:1/3"; }),
       "forged"},
      {"origin line without address", with([](NetworkMessage& m) { m.originBoard = "nowhere"; }),
       "no origin"},
      {"origin address without its closing bracket", with([](NetworkMessage& m) {
         // Read without the bracket's check, "(2:1/234" would be 2:1/23, the MSGID's board.
         m.msgidBoard = "2:1/23";
         m.originLine = " * Origin: The other board (2:1/234";
       }),
       "no origin"},
      {"oneliner without Author", with([](NetworkMessage& m) {
         // Setting ibol switches the body to the Author/Source/Oneliner field form, in which each
         // field must survive cleaning.
         m.ibol = true;
         m.from = "";
       }),
       "no Author"},
      {"oneliner without Source", with([](NetworkMessage& m) {
         m.ibol = true;
         // Only an escape sequence and a blank: nothing is left once these are cleaned, so the
         // field counts as missing.
         m.source = "\x1b[31m ";
       }),
       "no Source"},
      {"oneliner without text", with([](NetworkMessage& m) {
         m.ibol = true;
         // Pipe codes and blanks only, so no visible text remains.
         m.text = "|04 |17 ";
       }),
       "no text"},
      {"impossible date", with([](NetworkMessage& m) { m.date = "31 Feb 96  10:00:00"; }),
       "no valid date"},
      {"no date", with([](NetworkMessage& m) { m.date = ""; }), "no valid date"},
      {"no text", with([](NetworkMessage& m) { m.text = "   "; }), "no text"},
  };
  // Each row must be rejected and its problem text must contain the row's reason word, so a
  // refusal that happens for the wrong reason still fails.
  for (const Case& c : cases) {
    MessageReading r = Read(c.bytes);
    EXPECT_EQ(r.verdict, MessageVerdict::kRejected) << c.what << ": " << r.problem;
    EXPECT_NE(r.problem.find(c.reason), std::string::npos) << c.what << ": " << r.problem;
  }
}

TEST(NetworkPosting, EveryCutOfAGoodMessageIsRefusedNotMisread) {
  const std::string good = NetworkMessage{}.Bytes();
  // Every strict prefix, from 0 bytes to one short of the whole, must be refused rather than read
  // as a shorter message.
  for (size_t length = 0; length < good.size(); ++length) {
    EXPECT_EQ(Read(good.substr(0, length)).verdict, MessageVerdict::kRejected) << length;
  }
  // The whole message is read, which shows the refusals above come from the cut alone.
  EXPECT_EQ(Read(good).verdict, MessageVerdict::kTaken);
}

TEST(NetworkPosting, RandomDamageNeverGivesAnEntryOutsideItsFields) {
  const std::string good = NetworkMessage{}.Bytes();
  // A fixed seed makes all 5000 rounds repeat exactly from run to run.
  std::mt19937 random(14);
  for (int round = 0; round < 5000; ++round) {
    std::string bytes = good;
    // One to eight bytes per round are overwritten with random values, and the same position may
    // be hit twice.
    int flips = 1 + static_cast<int>(random() % 8);
    for (int k = 0; k < flips; ++k) bytes[random() % bytes.size()] = static_cast<char>(random());
    // In a quarter of the rounds the damaged bytes are also cut to a random length from 0 up to
    // the full size.
    if (random() % 4 == 0) bytes.resize(random() % (bytes.size() + 1));
    MessageReading r = Read(bytes);
    // Refusing damaged input is always acceptable; only readings that are taken must stay within
    // the field limits checked below.
    if (r.verdict != MessageVerdict::kTaken) continue;
    EXPECT_LE(r.posting.sig.size(), 13u);
    std::vector<TimedEntry> entries = WallEntriesOf(r.posting);
    EXPECT_FALSE(entries.empty());
    EXPECT_LE(entries.size(), kEntriesPerPosting);
    for (const TimedEntry& e : entries) {
      EXPECT_LE(e.text.size(), 55u);
      // No byte below 32 and no DEL may reach the wall, in the signature or in the text.
      for (unsigned char c : e.sig + e.text) EXPECT_TRUE(c >= 32 && c != 127);
    }
    // Whatever the damaged date says, the posting time is clamped to no later than arrival.
    EXPECT_LE(r.posting.time, kNow);
  }
}

TEST(NetworkPosting, AMessageOfExactlyTheSizeLimitIsReadAndOneByteMoreIsNot) {
  NetworkMessage m;
  // The size of the default message plus the framing of an empty PAD kludge; the gap to
  // kMessageLimit is then filled with 'p' bytes.
  const size_t plain = m.Bytes().size() + std::string("\x01PAD: \r").size();
  ASSERT_LT(plain, kMessageLimit);
  m.extraKludges = "\x01PAD: " + std::string(kMessageLimit - plain, 'p') + "\r";
  ASSERT_EQ(m.Bytes().size(), kMessageLimit);
  MessageReading r = Read(m.Bytes());
  EXPECT_EQ(r.verdict, MessageVerdict::kTaken) << r.problem;
  // Position 6 falls just after the six-byte "\x01PAD: " prefix, so one more pad byte makes the
  // message exactly one byte over the limit.
  m.extraKludges.insert(6, "p");
  r = Read(m.Bytes());
  EXPECT_EQ(r.verdict, MessageVerdict::kRejected);
  EXPECT_NE(r.problem.find("larger than"), std::string::npos) << r.problem;
}

// Oneliners as the network's boards write them: the shapes seen from three kinds of board
// software, each stored by a tosser the way it arrives here.
StoredMessage Oneliner(std::string to, std::string subject, std::string body) {
  StoredMessage m;
  m.from = "Remote Rita";
  m.to = std::move(to);
  m.subject = std::move(subject);
  m.date = "24 Dec 96  09:30:00";
  // These messages are marked as sent, the way a tosser stores them on arrival, so the same
  // encoding path is used as for real traffic.
  m.attribute = kAttributeSent;
  m.body = std::move(body);
  return m;
}

TEST(NetworkPosting, OnelinersOfOtherBoardsBecomeEntries) {
  struct Case {
    const char* what;
    StoredMessage message;
    std::string msgid, author, source, text;
    FtnAddress board;
    int64_t time;
  } cases[] = {
      {"MSGID numbered by area, zone 0, CR LF field lines, ASCII",
       Oneliner("IBBS1LINE", "InterBBS Oneliner",
                "\x01MSGID: 1.fsxnet_fsx_dat@21:1/100 2f83d693\r\x01TZUTC: 0000\r"
                "\x01PID: Board 3.22a\r\x01TID: Tosser 3.22\r\x01"
                "BBSID: TESTBBS\r"
                "\x01"
                "CHRS: ASCII 1\r\x01"
                "FORMAT: flowed\r"
                "Author: Remote Rita\r\nSource: Rita's Place\r\nOneliner: |14Hello |03world\r\n"
                "\r\n--- Tosser 3.22\r * Origin: Rita's Place (21:1/100)\rSEEN-BY: 1/100 2\r"),
       "1.fsxnet_fsx_dat@21:1/100 2f83d693", "Remote Rita", "Rita's Place", "`$Hello `3world",
       FtnAddress{21, 1, 100, 0}, kNow - 1800},
      {"west of UTC, two Oneliner parts, CR lines, background codes dropped",
       Oneliner("IBBS1LINE", "InterBBS Oneliner",
                "\x01MSGID: 21:1/101 5f3c1a2b\r\x01TZUTC: -0500\r\x01"
                "CHRS: CP437 2\r"
                "Author: Zed\rSource: Zed's Den\rOneliner: |17|15First part, \r"
                "Oneliner:   and |12second\r--- Mail 1.12\r * Origin: Zed's Den (21:1/101)\r"),
       "21:1/101 5f3c1a2b", "Zed", "Zed's Den", "`%First part, and `@second",
       FtnAddress{21, 1, 101, 0}, kNow - 1800},
      {"no TZUTC, letters of To and Subject in other cases, escape sequences and controls",
       Oneliner("ibbs1line", "INTERBBS ONELINER",
                "\x01MSGID: 21:2/115 0a1b2c3d\r\x01PID: Door 5.7\r"
                "author: \x1b[1;31mW\x07ill\r SOURCE:   Will's \tBBS \r"
                "oneliner: Plain `text\x1b[2J here\r"
                "--- \r * Origin: Will's BBS (21:2/115@fsxnet)\r"),
       "21:2/115 0a1b2c3d", "Will", "Will's  BBS", "Plain 'text here", FtnAddress{21, 2, 115, 0},
       kNow},
      // MSGIDs longer than 40 bytes: an 8-digit message number, a point in the numbered form.
      {"MSGID with an eight-digit message number",
       Oneliner("IBBS1LINE", "InterBBS Oneliner",
                "\x01MSGID: 12345678.fsxnet_fsx_dat@21:1/100 6a5c3f19\r\x01TZUTC: 0000\r"
                "Author: Rita\r\nSource: Rita's Place\r\nOneliner: number eight\r\n"
                "--- Tosser\r * Origin: Rita's Place (21:1/100)\r"),
       "12345678.fsxnet_fsx_dat@21:1/100 6a5c3f19", "Rita", "Rita's Place", "number eight",
       FtnAddress{21, 1, 100, 0}, kNow - 1800},
      {"MSGID of a point in the numbered form",
       Oneliner("IBBS1LINE", "InterBBS Oneliner",
                "\x01MSGID: 12345678.fsxnet_fsx_dat@21:1/100.42 0000beef\r\x01TZUTC: 0000\r"
                "Author: Pete\r\nSource: Point Place\r\nOneliner: from a point\r\n"
                "--- Tosser\r * Origin: Point Place (21:1/100.42)\r"),
       "12345678.fsxnet_fsx_dat@21:1/100.42 0000beef", "Pete", "Point Place", "from a point",
       FtnAddress{21, 1, 100, 42}, kNow - 1800},
  };
  // Oneliner fixes the date, so this row's date is changed after the array is built: 04:30 at
  // -0500 is 09:30 UTC, half an hour before kNow.
  cases[1].message.date = "24 Dec 96  04:30:00";  // 09:30 UTC
  for (const Case& c : cases) {
    // The third row has no TZUTC, so its time falls back to kNow; the others are half an hour
    // before it. Pipe codes map across, e.g. |14 becomes `$ and |03 becomes `3, a backquote in
    // text becomes an apostrophe, and a tab in Source becomes a blank.
    MessageReading r = Read(EncodeStoredMessage(c.message));
    ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << c.what << ": " << r.problem;
    EXPECT_EQ(r.posting.msgid, c.msgid) << c.what;
    EXPECT_EQ(r.posting.board, c.board) << c.what;
    EXPECT_EQ(r.posting.author, c.author) << c.what;
    // The signature is the author cut to kSignatureBytes, while author keeps its full form.
    EXPECT_EQ(r.posting.sig, c.author.substr(0, kSignatureBytes)) << c.what;
    EXPECT_EQ(r.posting.source, c.source) << c.what;
    EXPECT_EQ(r.posting.text, c.text) << c.what;
    EXPECT_EQ(r.posting.time, c.time) << c.what;
  }
}

// Every form a writer of the network gives a oneliner stands right on the wall, and what is no
// oneliner is passed over without a word. Each row is made from what is known of one writer.
TEST(NetworkPosting, EveryWritersFormOfAOnelinerIsRead) {
  // n Oneliner lines of width characters, words of four letters, ended by end.
  auto parts = [](int n, size_t width) {
    // Line k repeats its own letter's four-letter word, e.g. width 10 for k = 0 gives "abcd
    // xxxxx".
    std::vector<std::string> lines;
    for (int k = 0; k < n; ++k) {
      std::string line;
      while (line.size() + 5 < width) line += std::string(1, static_cast<char>('a' + k)) + "bcd ";
      // Adding words stops while a fifth byte would reach the width, and x bytes fill the rest so
      // each line is exactly width bytes.
      line += std::string(width - line.size(), 'x');  // ends in a letter, as typed text does
      lines.push_back(line);
    }
    return lines;
  };
  // Writes the Author and Source fields, then one Oneliner field per line, each ended by the given
  // line end so each end form can be tried.
  auto fields = [](const std::vector<std::string>& lines, const std::string& end) {
    std::string body = "Author: Writer" + end + "Source: Writer's BBS" + end;
    for (const std::string& line : lines) body += "Oneliner: " + line + end;
    return body;
  };
  // The posting text expected when Oneliner fields are joined: each field's text separated by a
  // single blank.
  auto joined = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += (text.empty() ? "" : " ") + line;
    return text;
  };
  // A MSGID and a zero TZUTC, so every taken row is dated half an hour before kNow and keyed the
  // same.
  const std::string kludges = "\x01MSGID: 21:1/150 1badc0de\r\x01TZUTC: 0000\r";
  const std::string tail = "--- Tosser\r * Origin: Writer's BBS (21:1/150)\r";
  struct Case {
    const char* what;
    StoredMessage message;
    std::string text;  // empty: passed over
  };
  StoredMessage lastCall = Oneliner("All", "IBBSLASTCALL-DATA",
                                    kludges + ">>> BEGIN\rRita,Rita's Place\r>>> END\r" + tail);
  // Both the sender and the subject name last-caller data, here in differing letter cases, and
  // such a message must be passed over.
  lastCall.from = "ibbslastcall";
  const Case cases[] = {
      {"five lines of 65 characters, CR",
       Oneliner("IBBS1LINE", "InterBBS Oneliner", kludges + fields(parts(5, 65), "\r") + tail),
       joined(parts(5, 65))},
      {"ten lines of 50 characters, CR LF",
       Oneliner("IBBS1LINE", "InterBBS Oneliner", kludges + fields(parts(10, 50), "\r\n") + tail),
       joined(parts(10, 50))},
      {"field lines ended by LF",
       Oneliner("IBBS1LINE", "InterBBS Oneliner", kludges + fields(parts(1, 60), "\n") + tail),
       joined(parts(1, 60))},
      {"every line ended by LF, kludges too",
       Oneliner("IBBS1LINE", "InterBBS Oneliner",
                "\x01MSGID: 21:1/150 1badc0de\n\x01TZUTC: 0000\n" + fields(parts(1, 52), "\n") +
                    "--- Tosser\n * Origin: Writer's BBS (21:1/150)\n"),
       joined(parts(1, 52))},
      {"a preamble, blank lines between the fields and the writer's own origin line",
       Oneliner("IBBS1LINE", "InterBBS Oneliner",
                kludges +
                    "InterBBS Oneliner\r\rFrom Writer@qwk to IBBS1LINE on 12/24/96 09:30\r\r"
                    "Author: Writer\r\rSource: Writer's BBS\r\rOneliner: Hello from the QWK side"
                    "\r\r * Origin: Writer's BBS - telnet://writer.example.org\r\r" +
                    tail),
       "Hello from the QWK side"},
      {"a control line of one package addresses it, the To field does not",
       Oneliner("All", "InterBBS Oneliner",
                kludges +
                    "\x04"
                    "0FidoAddr: IBBS1LINE\r" +
                    fields({"from the door"}, "\r") + tail),
       "from the door"},
      {"matched by its subject alone",
       Oneliner("Everyone", "interbbs oneliner", kludges + fields({"subject only"}, "\r") + tail),
       "subject only"},
      {"pipe codes of one package are dropped, the network's kept",
       Oneliner("IBBS1LINE", "InterBBS Oneliner",
                kludges + fields({"|#1Hello |#7world |12red|16"}, "\r") + tail),
       "Hello world `@red"},
      {"the subject alone, without the fields: no oneliner",
       Oneliner("All", "InterBBS Oneliner", kludges + "Just talking about oneliners\r" + tail), ""},
      {"last callers' data, any case", lastCall, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MessageReading r = Read(EncodeStoredMessage(c.message));
    // An empty expected text means the message is no oneliner: it must be ignored, not refused, so
    // its problem text stays empty.
    if (c.text.empty()) {
      EXPECT_EQ(r.verdict, MessageVerdict::kIgnored) << r.problem;
      EXPECT_TRUE(r.problem.empty()) << r.problem;
      continue;
    }
    ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << r.problem;
    EXPECT_EQ(r.posting.author, "Writer");
    EXPECT_EQ(r.posting.source, "Writer's BBS");
    EXPECT_EQ(r.posting.text, c.text);
    std::vector<TimedEntry> entries = WallEntriesOf(r.posting);
    ASSERT_FALSE(entries.empty());
    EXPECT_LE(entries.size(), kEntriesPerPosting);
    // The wall shows the text from its start, in order, over its entries.
    std::string shown;
    // Each entry must fit kTextBytes, and the entries are joined with blanks to rebuild what the
    // wall shows.
    for (const TimedEntry& e : entries) {
      EXPECT_LE(e.text.size(), kTextBytes);
      shown += (shown.empty() ? "" : " ") + e.text;
    }
    // Long texts are cut at kEntriesPerPosting entries, so only the first 40 shown bytes, colour
    // codes removed, are checked as a prefix (rfind at 0) of the expected text.
    EXPECT_EQ(WithoutColorCodes(c.text).rfind(WithoutColorCodes(shown).substr(0, 40), 0), 0u)
        << shown;
  }
}

// A message that names UTF-8 in its CHRS kludge is read into the code page; without the kludge
// (or naming another set) its bytes are taken as code page 437, as before.
TEST(NetworkPosting, AMessageInUtf8IsReadIntoTheCodePage) {
  struct Case {
    const char* chrs;
    std::string text, author, source;
    std::string wallText, wallAuthor, wallSource;
  } cases[] = {
      {"\x01"
       "CHRS: UTF-8 4\r",
       "Caf\xc3\xa9 \xe2\x98\xba", "Ren\xc3\xa9",
       "Board\xc2\x9b"
       "2J",
       "Caf\x82 ?", "Ren\x82", "Board?2J"},
      {"\x01"
       "CHRS: utf8 4\r",
       "\xe2\x96\x91\xe2\x95\x94 box \xf0\x9f\x98\x80", "A", "B", "\xb0\xc9 box ?", "A", "B"},
      {"\x01"
       "CHRS: CP437 2\r",
       "Caf\x82", "A", "B", "Caf\x82", "A", "B"},
      {"", "Caf\x82", "A", "B", "Caf\x82", "A", "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chrs);
    NetworkMessage m;
    // The oneliner form is used so author and source are decoded as well as the text.
    m.ibol = true;
    m.extraKludges = c.chrs;
    m.text = c.text;
    m.from = c.author;
    m.source = c.source;
    // Both spellings of the UTF-8 name convert, a CP437 name or no CHRS leaves the bytes
    // untouched, and each row's expected bytes are what the conversion must give.
    MessageReading r = Read(m.Bytes());
    ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << r.problem;
    EXPECT_EQ(r.posting.text, c.wallText);
    EXPECT_EQ(r.posting.author, c.wallAuthor);
    EXPECT_EQ(r.posting.source, c.wallSource);
  }
}

TEST(NetworkPosting, OtherTrafficOfTheEchoIsPassedOverWithoutAProblem) {
  struct Case {
    const char* to;
    const char* subject;
  } cases[] = {
      {"ibbslastcall", "ibbslastcall-data"},
      {"IBBS1LINE", "InterBBS Oneliners"},
      {"All", "InterBBS Oneliner"},
      {"All", "QuillTag walls"},
      {"Sysop", "QuillTag wall"},
  };
  for (const Case& c : cases) {
    // Only To and Subject change on an otherwise readable message; each pair must be passed over
    // quietly, with an empty problem, and not refused.
    StoredMessage m = NetworkMessage{}.Message();
    m.to = c.to;
    m.subject = c.subject;
    MessageReading r = Read(EncodeStoredMessage(m));
    EXPECT_EQ(r.verdict, MessageVerdict::kIgnored) << c.to << " / " << c.subject;
    EXPECT_TRUE(r.problem.empty()) << r.problem;
  }
}

// The posting time is the date less the TZUTC offset, and never after the message's arrival.
TEST(NetworkPosting, PostingTimesAreUtcAndNeverAfterArrival) {
  const int64_t dated = SecondsOf(CivilTime{1996, 12, 24, 9, 30, 0});
  struct Case {
    std::string date, tzutc;
    int64_t time;
  } cases[] = {
      {"24 Dec 96  09:30:00", "0000", dated},
      {"24 Dec 96  09:30:00", "0100", dated - 3600},
      {"24 Dec 96  09:30:00", "+0100", dated - 3600},
      {"24 Dec 96  04:30:00", "-0500", dated},
      {"24 Dec 96  15:00:00", "0530", dated},
      {"24 Dec 96  09:30:00", "", kNow},      // zone unknown: counts from arrival
      {"24 Dec 96  09:30:00", "CET", kNow},   // not an offset: the same
      {"24 Dec 96  09:30:00", "2400", kNow},  // no zone is a day off
      {"24 Dec 96  10:00:01", "0000", kNow},  // a second ahead of this board's clock
      {"25 Dec 96  09:00:00", "0000", kNow},  // 23 hours ahead
      {"26 Dec 96  10:00:00", "0000", kNow},  // two days ahead: not refused, just clamped
      {"24 Dec 96  04:59:00", "-0500", kNow - 60},
  };
  // Worked rows: 15:00 at 0530 less five and a half hours is 09:30. 04:59 at -0500 is 09:59, sixty
  // seconds before kNow. An unknown or impossible zone, or any time after kNow, yields kNow.
  for (const Case& c : cases) {
    NetworkMessage m;
    m.date = c.date;
    m.tzutc = c.tzutc;
    MessageReading r = Read(m.Bytes());
    ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << c.date << " " << c.tzutc << ": " << r.problem;
    EXPECT_EQ(r.posting.time, c.time) << c.date << " " << c.tzutc;
  }
}

TEST(NetworkPosting, ALongOnelinerWrapsOverEntriesKeyedInOrder) {
  NetworkMessage m;
  m.ibol = true;
  // Four 40-byte words: at most kEntriesPerPosting entries are made, so the fourth word is
  // dropped, and |12 and |02 become `@ and `2.
  m.text = "|12" + std::string(40, 'a') + " " + std::string(40, 'b') + " |02" +
           std::string(40, 'c') + " " + std::string(40, 'd');
  MessageReading r = Read(m.Bytes());
  ASSERT_EQ(r.verdict, MessageVerdict::kTaken) << r.problem;
  std::vector<TimedEntry> entries = WallEntriesOf(r.posting);
  ASSERT_EQ(entries.size(), kEntriesPerPosting);
  // A code before a break goes with the word after it.
  const std::string texts[] = {"`@" + std::string(40, 'a'), "`@" + std::string(40, 'b'),
                               "`2" + std::string(40, 'c')};
  for (size_t k = 0; k < entries.size(); ++k) {
    // Parts are keyed by the MSGID plus "#" and their number counted from 1, so each entry of one
    // posting has its own key.
    EXPECT_EQ(entries[k].msgid, "2:1/2 00000001#" + std::to_string(k + 1));
    EXPECT_EQ(entries[k].text, texts[k]);
    EXPECT_EQ(entries[k].time, r.posting.time);
    EXPECT_EQ(entries[k].sig, "Bob");
    EXPECT_EQ(entries[k].source, "The other board");
  }
  // One part: keyed by the MSGID alone.
  m.text = "short";
  // A text that fits one entry keeps the bare MSGID as its key, with no part number.
  entries = WallEntriesOf(Read(m.Bytes()).posting);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].msgid, "2:1/2 00000001");
}

TEST(EntryWrap, PartsBreakAtWordsNeverInsideACodeAndCarryTheColour) {
  struct Case {
    const char* what;
    std::string text;
    size_t width, maxParts;
    std::vector<std::string> parts;
  } cases[] = {
      {"fits", "one two", 10, 3, {"one two"}},
      {"breaks after a word", "one two three", 8, 3, {"one two", "three"}},
      {"blanks at the break go", "one    two", 5, 3, {"one", "two"}},
      {"a word longer than a part is cut", "abcdefghij", 4, 3, {"abcd", "efgh", "ij"}},
      {"the rest beyond the cap is dropped", "a b c d", 1, 3, {"a", "b", "c"}},
      {"a code at the cut moves on whole", "abc`4def", 4, 3, {"abc", "`4de", "`4f"}},
      {"the colour in force starts the next part",
       "`4red words`7 grey",
       10,
       3,
       {"`4red", "`4words`7", "`7grey"}},
      {"a part that sets its own colour is not given one", "`4aa `2bb", 4, 3, {"`4aa", "`2bb"}},
      {"codes and blanks alone are no part", "`4   ", 10, 3, {}},
      {"a blank exactly at the width", "abcd efgh", 4, 3, {"abcd", "efgh"}},
  };
  // The width counts bytes, codes included. E.g. "abc`4def" at width 4 gives "abc", since the code
  // would straddle the cut, then "`4de", then "`4f" with the colour repeated. Parts past maxParts
  // are dropped.
  for (const Case& c : cases) {
    EXPECT_EQ(WrapIntoEntries(c.text, c.width, c.maxParts), c.parts) << c.what;
  }
}

TEST(PipeCodes, ColourCodesAndPipeCodesMapBothWays) {
  struct Case {
    std::string wall, pipes;
  } outgoing[] = {
      {"`1`2`3`4`5`6`7`8`9", "|01|02|03|04|05|06|07|08|09"},
      {"`0`!`@`#`$`%", "|10|11|12|13|14|15"},
      {"`x odd code", "|07 odd code"},
      {"ends in a backquote`", "ends in a backquote"},
      {"`", "`"},
      {"a|b plain", "a|b plain"},
      // A caller's typed bar that the other walls would read as a code leaves as the code
      // page's vertical line: it reads as typed there, and the |12 colours nothing.
      {"50|50 odds |12red?",
       "50|50 odds \xB3"
       "12red?"},
      {"|CL |PA |#3 |24 |99",
       "\xB3"
       "CL \xB3"
       "PA \xB3"
       "#3 \xB3"
       "24 |99"},
      {"`4|07x",
       "|04\xB3"
       "07x"},
  };
  // Outgoing, each wall code becomes its two-digit pipe code, from `1 to `9 then `0 and `! `@ `#
  // `$ `% for 10 to 15. An unknown code becomes |07, and a lone trailing backquote is dropped
  // unless it is the whole text.
  for (const Case& c : outgoing) EXPECT_EQ(ColorCodesToPipeCodes(c.wall), c.pipes) << c.wall;
  Case incoming[] = {
      {"`1`2`3`4`5`6`7`8`9", "|01|02|03|04|05|06|07|08|09"},
      {"`0`!`@`#`$`%", "|10|11|12|13|14|15"},
      {"`8black is dark grey", "|00black is dark grey"},
      {"on blue", "|16o|23n |19blue"},
      // Bright backgrounds, one package's |#n codes and screen codes are dropped, never shown
      // as text or acted on; a bar that starts no code is text.
      {"on bright blue", "|25on bright |31blue"},
      {"`4red`%white", "|#4|04red|#7|15white"},
      {"no clear, no pause", "no |CLclear, no |PApause|DE"},
      {"|99|1x||32 50|50 a|b |cl", "|99|1x||32 50|50 a|b |cl"},
      {"it's", "it`s"},
  };
  // Incoming, |00 becomes `8, background codes from 16 to 31, |#n and screen codes are dropped,
  // anything that starts no code stays as text, and a backquote becomes an apostrophe.
  for (const Case& c : incoming) EXPECT_EQ(PipeCodesToColorCodes(c.pipes), c.wall) << c.pipes;
  // Removing colour codes also removes a trailing lone backquote.
  EXPECT_EQ(WithoutColorCodes("`4Ri`7ta`"), "Rita");
}

// A caller's typed pipe codes stand on the wall as the same codes from the network do; what the
// network's conversion drops or keeps as text apart from them (backquotes, bright backgrounds,
// screen codes) a caller's text keeps as typed.
TEST(PipeCodes, TypedByACallerStandAsTheNetworksDo) {
  struct Case {
    std::string typed;
    std::string wall;
    int colorAfterFirst;  // ColorOfTypedPipeCode at 0
  };
  Case cases[] = {
      {"|12red|07 grey", "`@red`7 grey", 12},
      {"|00dark|15white", "`8dark`%white", 8},
      {"|16on|23 blue|19", "on blue", -1},
      {"|10`4both", "`0`4both", 10},
      {"|24 |31 |99 |#3 |CL |1 |", "|24 |31 |99 |#3 |CL |1 |", -1},
      {"a||12b|", "a|`@b|", -1},
      {"|1", "|1", -1},
      {"", "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TypedPipeCodesToColorCodes(c.typed), c.wall) << c.typed;
    // The colour returned is that of the code starting at the given offset, with |00 giving 8 as
    // on the wall, and -1 where no colour code starts there, as with a background or plain text.
    EXPECT_EQ(ColorOfTypedPipeCode(c.typed, 0), c.colorAfterFirst) << c.typed;
  }
  // Every code a caller may type stands as the network's line of the same code does.
  for (int n = 0; n <= kLastTypedPipeCode; ++n) {
    std::string code = "|" + std::string(1, static_cast<char>('0' + n / 10)) +
                       std::string(1, static_cast<char>('0' + n % 10)) + "x";
    EXPECT_EQ(TypedPipeCodesToColorCodes(code), PipeCodesToColorCodes(code)) << code;
    EXPECT_EQ(TypedPipeCodeLength(code, 0), 3u) << code;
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
  // The body "line\r" is five bytes and is followed by its NUL, giving six bytes after the header.
  ASSERT_EQ(bytes.size(), kMessageHeaderBytes + 6);
  EXPECT_EQ(bytes.substr(144, 20), std::string("02 Jan 07  03:04:05") + '\0');
  // 513 is 0x0201, so its low byte 1 comes first and 2 second.
  EXPECT_EQ(static_cast<unsigned char>(bytes[168]), 1);  // orig node, low byte first
  EXPECT_EQ(static_cast<unsigned char>(bytes[169]), 2);
  EXPECT_EQ(static_cast<unsigned char>(bytes[187]), 1);  // attribute 0x0100
  bytes[40] = 'J';                                       // after the NUL of "All"
  std::string problem;
  auto back = DecodeStoredMessage(bytes, problem);
  ASSERT_TRUE(back) << problem;
  // The from field is 36 bytes wide including its NUL, so only 35 of the 50 bytes are kept.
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
  // Two-digit years from the 1980s and 1990s and from the 2000s and 2020s read as shown. The
  // weekday form has no seconds, and a bad day, month or hour, trailing text or a four-digit year
  // gives no date.
  for (const Case& c : cases) {
    auto t = ParseMessageDate(c.text);
    ASSERT_EQ(t.has_value(), c.time.has_value()) << c.text;
    if (t) {
      EXPECT_EQ(SecondsOf(*t), SecondsOf(*c.time)) << c.text;
    }
  }
  // The first form is written with two blanks between the year and the time.
  EXPECT_EQ(MessageDate(CivilTime{2026, 12, 13, 5, 4, 3}), "13 Dec 26  05:04:03");
  // One day of 86400 seconds after the epoch, plus one second.
  EXPECT_EQ(SecondsOf(CivilTime{1970, 1, 2, 0, 0, 1}), 86401);
}

TEST(StoredMessage, TzutcIsWrittenWithoutPlusAndReadInEitherForm) {
  struct Case {
    int minutes;
    const char* text;
  } written[] = {{0, "0000"},   {60, "0100"},    {-300, "-0500"},
                 {330, "0530"}, {-570, "-0930"}, {765, "1245"}};
  // Written offsets have four digits, a minus sign for west of UTC and never a plus, and each one
  // reads back to the same minutes.
  for (const Case& c : written) {
    EXPECT_EQ(TzutcText(c.minutes), c.text);
    EXPECT_EQ(ParseTzutc(c.text), c.minutes) << c.text;
  }
  struct Read {
    const char* text;
    std::optional<int> minutes;
  } read[] = {{"+0100", 60},        {" 0100 ", 60},          {"100", 60},
              {"-0000", 0},         {"2400", std::nullopt},  {"0160", std::nullopt},
              {"01", std::nullopt}, {"01000", std::nullopt}, {"UTC", std::nullopt},
              {"", std::nullopt},   {"+-0100", std::nullopt}};
  // Reading accepts a plus sign, surrounding blanks, three digits and a signed zero. It refuses
  // hours of 24, minutes of 60, two or five digits, letters, empty text and a doubled sign.
  for (const Read& c : read) EXPECT_EQ(ParseTzutc(c.text), c.minutes) << c.text;
}

TEST(StoredMessage, TheLocalOffsetIsRoundedToAQuarterOfAnHour) {
  const int64_t utc = SecondsOf(CivilTime{2026, 7, 1, 12, 0, 0});
  struct Case {
    int64_t localMinusUtc;
    int minutes;
  } cases[] = {{0, 0},
               {3600, 60},
               {3600 + 7 * 60, 60},
               {3600 + 8 * 60, 75},
               {-5 * 3600 + 2, -300},
               {-5 * 3600 - 450, -315},
               {-5 * 3600 - 449, -300},
               {5 * 3600 + 1800, 330}};
  // The difference between local and UTC seconds is rounded to the nearest 15 minutes. E.g. 68
  // minutes is nearer 75 than 60, and -307.5 minutes, exactly halfway, rounds away from zero to
  // -315.
  for (const Case& c : cases) {
    EXPECT_EQ(LocalOffsetMinutes(utc + c.localMinusUtc, utc), c.minutes) << c.localMinusUtc;
  }
}

}  // namespace
}  // namespace quilltag::testing
