// quilltag-admin web: the wall as web files, every byte of the wall escaped for where it goes,
// written in one step, and kept current by following the wall's watch.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "admin/web_command.h"
#include "admin/web_files.h"
#include "admin/web_text.h"
#include "admin/web_wall.h"
#include "admin_test_support.h"
#include "platform/cp437.h"
#include "platform/failure.h"
#include "platform/testing/scripted_wall_watch.h"
#include "platform/version.h"
#include "store/echo/echo_config.h"
#include "store/echo/echo_record.h"
#include "store/echo/moderation_file.h"
#include "store/history_file.h"

namespace quilltag::testing {
namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes, so CR, NUL and control bytes reach the assertions exactly as
// they were written.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

// Each search starts one byte after the previous match, so overlapping matches count: Count("aaa",
// "aa") is 2.
size_t Count(const std::string& text, const std::string& needle) {
  size_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
    ++count;
  }
  return count;
}

// The page's text without its tags, references turned back into characters.
std::string Unmarked(const std::string& html) {
  // Tags are removed before references are turned back, and "&amp;" is turned back last. That way
  // an escaped "&amp;lt;" ends as the text "&lt;" and is not decoded a second time into "<".
  std::string text = std::regex_replace(html, std::regex("<[^>]*>"), "");
  for (auto [reference, character] :
       {std::pair{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&amp;", "&"}}) {
    text = std::regex_replace(text, std::regex(reference), character);
  }
  return text;
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a three-byte sequence
// counts as one character. This is how a grid row is measured in characters rather than bytes.
size_t CodePoints(const std::string& utf8) {
  size_t count = 0;
  for (char c : utf8) count += (static_cast<unsigned char>(c) & 0xc0) != 0x80;
  return count;
}

TEST(WebText, EveryMarkupCharacterAndControlIsEscapedForItsPlace) {
  struct Case {
    std::string in, html, json, xml;
  };
  const Case cases[] = {
      {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;",
       "\\u003cscript\\u003ealert(1)\\u003c/script\\u003e",
       "&lt;script&gt;alert(1)&lt;/script&gt;"},
      {"</div>", "&lt;/div&gt;", "\\u003c/div\\u003e", "&lt;/div&gt;"},
      {"\"q\" 'a'", "&quot;q&quot; &#39;a&#39;", "\\\"q\\\" 'a'", "&quot;q&quot; &#39;a&#39;"},
      {"A&amp;B", "A&amp;amp;B", "A\\u0026amp;B", "A&amp;amp;B"},
      {"back\\slash", "back\\slash", "back\\\\slash", "back\\slash"},
      {"bell\x07"
       "esc\x1b[2J",
       "bell esc [2J", "bell\\u0007esc\\u001b[2J",
       "bell\xef\xbf\xbd"
       "esc\xef\xbf\xbd[2J"},
      {"line\xe2\x80\xa8sep", "line\xe2\x80\xa8sep", "line\\u2028sep", "line\xe2\x80\xa8sep"},
      {"\xe2\x96\x91\xe2\x95\x94", "\xe2\x96\x91\xe2\x95\x94", "\xe2\x96\x91\xe2\x95\x94",
       "\xe2\x96\x91\xe2\x95\x94"},
      // Bidirectional overrides and isolates are dropped: they would turn the text around.
      {"Evil\xe2\x80\xae"
       "gnp.exe\xe2\x81\xa6x\xe2\x81\xa9 \xe2\x80\x8e",
       "Evilgnp.exex \xe2\x80\x8e", "Evilgnp.exex \xe2\x80\x8e", "Evilgnp.exex \xe2\x80\x8e"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(admin::HtmlEscape(c.in), c.html);
    EXPECT_EQ(admin::JsonEscape(c.in), c.json);
    EXPECT_EQ(admin::XmlEscape(c.in), c.xml);
  }
}

// Pipe codes and control bytes pass through, and the high byte becomes a three-byte UTF-8
// sequence. Only trailing NULs are dropped: thirteen NULs give "", and "a\0b\0\0" keeps its inner
// NUL as "a\0b".
TEST(WebText, TypedFieldKeepsCodesAndControlsAndDropsThePaddingOfANewWall) {
  EXPECT_EQ(admin::TypedField("`4Hi\x01\xb0"), "`4Hi\x01\xe2\x96\x91");
  EXPECT_EQ(admin::TypedField(std::string(13, '\0')), "");
  EXPECT_EQ(admin::TypedField(std::string("a\0b\0\0", 5)), std::string("a\0b", 3));
}

TEST(WebText, TimesAndNamesAreStable) {
  EXPECT_EQ(admin::Rfc3339Utc(0), "1970-01-01T00:00:00Z");
  // 851425200 seconds after the epoch is eleven o'clock UTC on the day the other tests use.
  EXPECT_EQ(admin::Rfc3339Utc(851425200), "1996-12-24T11:00:00Z");
  EXPECT_EQ(admin::NameUuidUrn("x"), admin::NameUuidUrn("x"));
  EXPECT_NE(admin::NameUuidUrn("x"), admin::NameUuidUrn("y"));
  // The same name always gives the same URN. The version nibble must be 5 and the variant nibble
  // one of 8, 9, a or b.
  EXPECT_TRUE(std::regex_match(admin::NameUuidUrn("x"),
                               std::regex("urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-5[0-9a-f]{3}-[89ab]"
                                          "[0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(admin::Sha1Hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
}

// A log posting dated 1996-12-24 by one fixed caller; only the wall, clock time, signature and
// text vary between calls.
admin::Posting LogPosting(int wall, const std::string& time, const std::string& sig,
                          const std::string& text) {
  admin::Posting p;
  p.year = 1996;
  p.month = 12;
  p.day = 24;
  p.time = time;
  p.wall = wall;
  p.caller = "JOHN SMITH";
  p.sig = sig;
  p.text = text;
  return p;
}

// Pins TZ to UTC so that log times, which carry only a date and a clock time, turn into known
// epoch seconds. tzset makes the change take effect, and TearDown puts back whatever was there
// before.
class WebTimes : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = std::getenv("TZ") ? std::optional<std::string>(std::getenv("TZ")) : std::nullopt;
    ::setenv("TZ", "UTC", 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  // Stays nullopt when TZ was unset, so TearDown unsets it again rather than leaving an empty
  // value.
  std::optional<std::string> saved_;
};

// Entry 6 carries pipe codes and asterisks but still matches the stripped log text "Bob"/"Hi all".
// Of its two log records, the later one at 10:00:11 is the one chosen.
TEST_F(WebTimes, EntriesAreTimedByTheEchoRecordElseByTheirNewestLogRecord) {
  WallEntries entries = DecodeWall("");
  for (size_t k = 0; k < kWallEntries; ++k) {
    entries.sig[k] = "Sig" + std::to_string(k);
    entries.text[k] = "text " + std::to_string(k);
  }
  entries.sig[6] = "`4Bob";
  entries.text[6] = "`%Hi *all*";
  // Entries 7 and 8 are twins. In order, they take one log record each: 7 gets 10:00:05 and 8 gets
  // 10:00:09.
  entries.sig[7] = entries.sig[8] = "Twice";
  entries.text[7] = entries.text[8] = "same words";
  // Entry 0 is all NUL padding, as in a new wall, so it gets no time.
  entries.sig[0] = std::string(13, '\0');
  entries.text[0] = std::string(55, '\0');
  // One echo record entry, for Sig9 and with no board name. Its time outranks the Sig9 log record
  // at 10:00:10.
  std::vector<TimedEntry> timed = {{851400000, "1:2/3 1", "Sig9", "text 9", ""}};
  std::vector<admin::Posting> log = {
      LogPosting(0, "10:00:00", "Bob", "Hi all"),  // stripped as the door logs it
      LogPosting(0, "10:00:05", "Twice", "same words"),
      LogPosting(1, "10:00:07", "Sig5", "text 5"),  // another wall
      LogPosting(0, "10:00:09", "Twice", "same words"),
      LogPosting(0, "10:00:10", "Sig9", "text 9"),  // the echo record's time wins
      LogPosting(0, "10:00:11", "Bob", "Hi all"),
  };
  // Entry 5 stays untimed with 0 as the last argument, because its only log record is on wall 1.
  auto times = admin::PostingTimes(entries, timed, log, 0);
  const int64_t day = 851385600;  // 1996-12-24 00:00 UTC
  // 36000 seconds is ten hours, so day + 36000 + 11 is 10:00:11 UTC.
  struct Expected {
    size_t k;
    std::optional<int64_t> time;
  } expected[] = {
      {0, std::nullopt},    {5, std::nullopt},    {6, day + 36000 + 11},
      {7, day + 36000 + 5}, {8, day + 36000 + 9}, {9, 851400000},
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.k);
    EXPECT_EQ(times[e.k], e.time);
  }
}

// Every history line carries the poster "SECRET NAME", so the web tests can search the output for
// it and show the caller's name never appears.
HistoryLine Line(uint64_t number, int64_t posted, const std::string& sig, const std::string& text) {
  HistoryLine line;
  line.number = number;
  line.posted = posted;
  line.sig = sig;
  line.text = text;
  line.poster = "SECRET NAME";
  return line;
}

TEST(WebFeed, IdsStayTheSameAsTheHistoryGrowsAndTellTwinsApart) {
  std::vector<HistoryLine> lines = {Line(1, 100, "A", "one"), Line(2, 100, "A", "one"),
                                    Line(4, 102, "`4C", "three")};
  auto newestFirst = [&] {
    std::vector<admin::WebHistoryLine> web;
    // `i-- > 0` walks from the last index down to 0 without an unsigned wrap, which yields the
    // lines newest first.
    for (size_t i = lines.size(); i-- > 0;) web.push_back(admin::WebLineOf(lines[i], 0, 11, 3));
    return web;
  };
  std::vector<admin::FeedPosting> before = admin::RecentPostings(newestFirst(), 20);
  ASSERT_EQ(before.size(), 3u);
  EXPECT_EQ(before[0].text, "three");  // newest first
  EXPECT_EQ(before[0].sig, "C");       // as the caller sees it
  EXPECT_NE(before[1].id, before[2].id);
  lines.push_back(Line(5, 103, "D", "four"));
  std::vector<admin::FeedPosting> after = admin::RecentPostings(newestFirst(), 20);
  ASSERT_EQ(after.size(), 4u);
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i + 1].id, before[i].id);
  EXPECT_EQ(admin::RecentPostings(newestFirst(), 2).size(), 2u);
  EXPECT_EQ(after[0].postedAt, 103);
  // The same line on another wall is another entry of another feed.
  EXPECT_NE(admin::WebLineOf(lines[0], 1, 11, 3).id, admin::WebLineOf(lines[0], 0, 11, 3).id);
}

// Each test runs in its own fresh temporary folder, which PublishFile writes into.
class PublishTest : public InTempFolder {};

// A new file gets mode 0644. Replacing it keeps a changed mode, and it keeps the owner too, which
// is checked only when running as root because only root may chown.
TEST_F(PublishTest, ReplacesInOneStepKeepingModeAndOwnerAndLeavesOtherKindsAlone) {
  std::string dir = fs::current_path().string();
  ASSERT_TRUE(admin::PublishFile(dir, "new.html", "first"));
  struct stat info {};
  ASSERT_EQ(::stat("new.html", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0644u);

  ASSERT_EQ(::chmod("new.html", 0640), 0);
  bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown("new.html", 4321, 4322), 0);
  }
  ASSERT_TRUE(admin::PublishFile(dir, "new.html", "second"));
  ASSERT_EQ(::stat("new.html", &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  if (root) {
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
  }
  EXPECT_EQ(ReadText("new.html"), "second");

  // The same content again: the file is not touched.
  ino_t inode = info.st_ino;
  EXPECT_FALSE(admin::PublishFile(dir, "new.html", "second"));
  ASSERT_EQ(::stat("new.html", &info), 0);
  EXPECT_EQ(info.st_ino, inode);

  // A link to a system file and a folder in place of a web file must both throw. The link must
  // still be a link afterwards, so nothing was written through it.
  ASSERT_EQ(::symlink("/etc/passwd", "link.html"), 0);
  ASSERT_EQ(::mkdir("folder.html", 0755), 0);
  for (const char* name : {"link.html", "folder.html"}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(admin::PublishFile(dir, name, "x"), DoorFailure);
  }
  struct stat link {};
  ASSERT_EQ(::lstat("link.html", &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  // No temporary file is left behind.
  for (const auto& entry : fs::directory_iterator(".")) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos);
  }
}

// A write that fails part-way (the file-size limit stands in for a full disk) fails the step
// and leaves neither a temporary file nor a changed web file.
TEST_F(PublishTest, AFailedWriteLeavesNoTemporaryFile) {
  // Each case runs in a child process, so the 16-byte file-size limit binds only there and not the
  // test. The 4096-byte page is far over it. Exit codes: 0 means DoorFailure was thrown, 1 means
  // PublishFile returned normally, 3 means the limit could not be set. A child killed by a signal
  // fails the WIFEXITED check.
  std::string dir = fs::current_path().string();
  ASSERT_TRUE(admin::PublishFile(dir, "kept.html", "old"));
  // Both an existing web file and one not yet made are covered. The first must keep "old", and the
  // second must not come to exist.
  for (const char* name : {"kept.html", "new.html"}) {
    SCOPED_TRACE(name);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit limit{16, 16};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
      try {
        admin::PublishFile(dir, name, std::string(4096, 'x'));
      } catch (const DoorFailure&) {
        ::_exit(0);
      }
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the failed write must fail the step";
    for (const auto& entry : fs::directory_iterator(".")) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
    }
  }
  EXPECT_EQ(ReadText("kept.html"), "old");
  EXPECT_FALSE(fs::exists("new.html"));
}

// Copies the theme files from the source tree into the temporary folder, so that --theme SEAFLOOR
// finds SEAFLOOR.ANS in the current folder. Every web file is written to the "site" subfolder.
class WebCommandTest : public AdminTest {
 protected:
  void SetUp() override {
    AdminTest::SetUp();
    for (const auto& file : fs::directory_iterator(fs::path(QUILLTAG_SOURCE_DIR) / "themes")) {
      fs::copy_file(file.path(), file.path().filename());
    }
    fs::create_directory("site");
    site = (fs::current_path() / "site").string();
  }
  std::string Site(const std::string& name) { return ReadText(site + "/" + name); }

  std::string site;
};

// Ten entries, a whole wall. The first four hold pipe codes, markup, an escaped ampersand, quotes,
// escape sequences, bell and DEL, a trailing backtick and high code-page bytes; the other six are
// plain.
const std::vector<std::pair<std::string, std::string>> kHostileWall = {
    {"`@Bob", "<script>alert(1)</script>"},
    {"</div>", "`4red `9blue `%white&amp; \"quoted\" 'single'`"},
    {"Ctl\x1b[31m",
     "bell\x07"
     "esc\x1b[2Jdel\x7f end`"},
    {"Joe", "\xb0\xb1\xb2\xdb box \xc9\xcd\xbb"},
    {"S5", "five"},
    {"S6", "six"},
    {"S7", "seven"},
    {"S8", "eight"},
    {"S9", "nine"},
    {"S10", "ten"},
};

TEST_F(WebCommandTest, HostileEntriesAreTextOnAGridOfEightyColumns) {
  std::ofstream("Wall.0", std::ios::binary) << Wall(kHostileWall);
  Result result = Admin({"web", "site", "--theme", "SEAFLOOR"});
  ASSERT_EQ(result.status, 0) << result.err;
  std::string page = Site("index.html");
  // One script, the folder's own; every tag the wall could have closed stays balanced.
  EXPECT_EQ(Count(page, "<script"), 1u);
  EXPECT_NE(page.find("<script src=\"wall.js\" defer></script>"), std::string::npos);
  EXPECT_EQ(Count(page, "<div"), Count(page, "</div>"));
  EXPECT_EQ(Count(page, "<span"), Count(page, "</span>"));
  EXPECT_NE(page.find("http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                      "script-src 'self'; style-src 'self'"),
            std::string::npos);
  EXPECT_EQ(page.find("style=\""), std::string::npos);  // no inline style the policy forbids
  EXPECT_NE(
      page.find("<meta name=\"generator\" content=\"QuillTag " + std::string(kVersion) + "\">"),
      std::string::npos);
  // With scripts off the page still follows the wall, more slowly.
  EXPECT_NE(page.find("<noscript><meta http-equiv=\"refresh\" content=\"60\"></noscript>"),
            std::string::npos);
  EXPECT_NE(page.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_NE(page.find("white&amp;amp; &quot;quoted&quot; &#39;single&#39;"), std::string::npos);
  EXPECT_EQ(page.find('\x1b'), std::string::npos);
  EXPECT_EQ(page.find('\x07'), std::string::npos);
  // 25 rows of exactly 80 characters.
  std::smatch row;
  // In std::regex, `.` does not match a line break, so each match stays on one line of the page.
  // The greedy `.*` takes the line up to its last "</div>".
  std::regex rowPattern("<div class=\"row\">(.*)</div>");
  int rows = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), rowPattern);
       it != std::sregex_iterator(); ++it, ++rows) {
    // Unmarked removes each cell's spans and turns references back into characters, so each cell
    // counts as exactly one character.
    EXPECT_EQ(CodePoints(Unmarked((*it)[1])), 80u) << (*it)[1];
  }
  EXPECT_EQ(rows, 25);
  // The list for screen readers: the entries as the caller sees them.
  EXPECT_NE(page.find("<li><span class=\"sig\">Ctl [31m</span>: <span class=\"text\">bell esc "
                      "[2Jdel  end</span></li>"),
            std::string::npos);

  std::string json = Site("wall.json");
  EXPECT_NE(json.find("\"signature\": \"Ctl\\u001b[31m\""), std::string::npos);
  EXPECT_NE(json.find("\"text\": \"bell\\u0007esc\\u001b[2Jdel\\u007f end`\""), std::string::npos);
  EXPECT_NE(json.find("\"textRuns\": [{\"color\": 4, \"background\": 0, \"css\": \"#aa0000\", "
                      "\"cssBackground\": \"#000000\", \"text\": \"red \"}, {\"color\": 9"),
            std::string::npos);
  EXPECT_EQ(json.find('<'), std::string::npos);
  for (const char* name : admin::kWebFiles) EXPECT_TRUE(fs::exists(site + "/" + name)) << name;
}

// A line taken from another board names that board; this board's own postings name none.
TEST_F(WebCommandTest, NetworkLinesNameTheirBoardEscaped) {
  // Three echo lines name other boards. S10 comes from 2:1/1, which is the ADDRESS in QTECHO.CFG,
  // so it is this board's own line and carries no "board" field; hence the count of 3.
  std::ofstream("Wall.0", std::ios::binary) << Wall(kHostileWall);
  std::filesystem::create_directory("area");
  std::ofstream(kEchoConfigName) << "AREA area\nADDRESS 2:1/1\nORIGIN Quill\nWALL 0\n";
  EchoRecord record;
  record.timesInUtc = true;
  record.timed = {{851417880, "2:1/3 00000001", "S7", "seven", "Caf\x82 BBS"},
                  {851417940, "2:1/4 00000001", "S8", "eight",
                   "Evil\xe2\x80\xae"
                   "txt"},
                  {851418000, "2:1/2 00000001", "S9", "nine", "Rita's <Place>"},
                  {851418060, "2:1/1 00000002", "S10", "ten", "Quill"}};
  std::ofstream(kEchoRecordName) << EncodeEchoRecord(record);
  ASSERT_EQ(Admin({"web", "site", "--theme", "SEAFLOOR"}).status, 0);
  std::string json = Site("wall.json");
  // A board name is escaped for JSON and followed by the board's address.
  EXPECT_NE(json.find("\"board\": \"Rita's \\u003cPlace\\u003e, 2:1/2\""), std::string::npos)
      << json;
  EXPECT_EQ(json.find("Quill\""), std::string::npos) << json;
  EXPECT_EQ(Count(json, "\"board\""), 3u) << json;
  // A board's name is code page 437, as the entries are: shown in Unicode, the bytes of a
  // right-to-left override are three letters of the code page, never the override itself.
  EXPECT_NE(json.find("\"board\": \"Caf\xc3\xa9 BBS, 2:1/3\""), std::string::npos) << json;
  EXPECT_NE(json.find("\"board\": \"Evil\xce\x93\xc3\x87\xc2\xabtxt, 2:1/4\""), std::string::npos)
      << json;
  std::string page = Site("index.html");
  EXPECT_NE(page.find("<span class=\"board\">(Caf\xc3\xa9 BBS, 2:1/3)</span>"), std::string::npos);
  // Every file the site is given is valid UTF-8.
  for (const char* name : admin::kWebFiles) {
    // Every byte is fed to the decoder. Pending() is false only when no sequence is cut off at the
    // end, and a missing U+FFFD shows that no invalid sequence was met.
    std::u32string decoded;
    Utf8Decoder decoder;
    for (char c : Site(name)) decoder.Feed(static_cast<uint8_t>(c), decoded);
    EXPECT_FALSE(decoder.Pending()) << name;
    EXPECT_EQ(decoded.find(U'\uFFFD'), std::u32string::npos) << name;
  }
}

// The feed comes from the history, never from the log: the caller's name stays out, other walls'
// lines too, and a line removed, of a blocked board or of a blocked caller is not in it.
TEST_F(WebCommandTest, FeedHoldsTheWallsShownLinesWithoutTheCallersName) {
  std::ofstream("Wall.0", std::ios::binary) << Wall(kHostileWall);
  // The log holds the caller's real name, and the assertions below show it never reaches the feed.
  std::ofstream("QUILLTAG.LOG", std::ios::binary)
      << "12-24-1996 - 09:59:00 - Conversation 0 - SECRET NAME\r\nFrom  - the log \r\n \r\n";
  History history;
  history.lines = {Line(1, 851418000, "S10", "ten"),
                   Line(2, 851418010, "a  - b", "dashes"),
                   Line(3, 851418020, "Gone", "removed line"),
                   Line(4, 851418030, "Troll", "blocked caller"),
                   Line(5, 851418040, "Spam", "blocked board"),
                   Line(6, 851418050, "A&B", "<b>&amp;")};
  history.lines[2].removal = 7;
  // The poster "  troll  " is still blocked by the moderation entry TROLL, despite the different
  // case and the surrounding spaces.
  history.lines[3].poster = "  troll  ";
  history.lines[4].board = HistoryBoard{"Spam BBS", "2:9/9"};
  history.next = 8;
  std::ofstream("QTHIST.0", std::ios::binary) << EncodeHistory(history, 0);
  History other;
  other.lines = {Line(1, 851418000, "X", "other wall")};
  std::ofstream("QTHIST.1", std::ios::binary) << EncodeHistory(other, 1);
  std::ofstream(kModerationName) << "caller\tTROLL\nblock\tsource\tSpam BBS\n";
  ASSERT_EQ(Admin({"web", "site", "--theme", "SEAFLOOR"}).status, 0);
  std::string feed = Site("feed.xml");
  for (const char* absent :
       {"SECRET", "other wall", "the log", "removed line", "blocked caller", "blocked board"}) {
    EXPECT_EQ(feed.find(absent), std::string::npos) << absent;
  }
  EXPECT_NE(feed.find("<content type=\"text\">&lt;b&gt;&amp;amp;</content>"), std::string::npos);
  EXPECT_NE(feed.find("<author><name>A&amp;B</name></author>"), std::string::npos);
  // A signature holding "  - " stays whole.
  EXPECT_NE(feed.find("<author><name>a  - b</name></author>"), std::string::npos) << feed;
  EXPECT_LT(feed.find("&lt;b&gt;"), feed.find(">ten<"));  // newest first
  EXPECT_NE(feed.find("<generator version=\"" + std::string(kVersion) + "\">QuillTag</generator>"),
            std::string::npos);
  EXPECT_NE(feed.find("<updated>1996-12-24T09:00:50Z</updated>"), std::string::npos) << feed;
  EXPECT_EQ(Site("wall.json").find("SECRET"), std::string::npos);
  EXPECT_EQ(Site("index.html").find("SECRET"), std::string::npos);
  EXPECT_EQ(Site("history.html").find("SECRET"), std::string::npos);
}

// The history's pages: newest first with dates, escaped as the page is, linked from the page and
// named in wall.json; pages the history no longer fills are taken away.
TEST_F(WebCommandTest, HistoryPagesOfferTheEarlierLinesNewestFirst) {
  std::ofstream("Wall.0", std::ios::binary) << Wall(kHostileWall);
  History history;
  for (uint64_t n = 1; n <= 150; ++n) {
    history.lines.push_back(Line(n, 851418000 + static_cast<int64_t>(n) * 60,
                                 "`4Sig" + std::to_string(n), "line " + std::to_string(n)));
  }
  history.lines[149].text = "<script>alert(1)</script>";
  history.next = 151;
  std::ofstream("QTHIST.0", std::ios::binary) << EncodeHistory(history, 0);
  // Only regular files named history-<number>.html that the history no longer fills get removed.
  // The folder of that name and history-notes.html stay.
  fs::create_directory("site/history-7.html");  // not a file: left alone
  std::ofstream("site/history-9.html") << "an old page";
  std::ofstream("site/history-notes.html") << "the sysop's";
  ASSERT_EQ(Admin({"web", "site", "--theme", "SEAFLOOR"}).status, 0);
  EXPECT_NE(Site("index.html").find("<a href=\"history.html\">Earlier lines</a>"),
            std::string::npos);
  EXPECT_NE(Site("wall.json")
                .find("\"history\": {\"page\": \"history.html\", \"pages\": 2, \"lines\": 150}"),
            std::string::npos)
      << Site("wall.json");
  std::string first = Site("history.html");
  EXPECT_NE(first.find("&lt;script&gt;alert(1)&lt;/script&gt;"), std::string::npos);
  EXPECT_EQ(Count(first, "<script"), 0u);
  EXPECT_EQ(Count(first, "<li>"), 100u);
  EXPECT_LT(first.find(">line 149<"), first.find(">line 100<"));  // newest first
  EXPECT_EQ(first.find(">line 50<"), std::string::npos);
  EXPECT_NE(first.find("<time datetime=\"1996-12-24T10:49:00Z\">1996-12-24 10:49 UTC</time>"),
            std::string::npos)
      << first;
  // The pipe code `4 becomes the span classes of colour 4 on background 0, and the code itself is
  // not shown.
  EXPECT_NE(first.find("<span class=\"f4 b0\">Sig149</span>"), std::string::npos);
  EXPECT_NE(first.find("<a href=\"history-2.html\">Older lines</a>"), std::string::npos);
  EXPECT_NE(first.find("default-src 'none'"), std::string::npos);
  std::string second = Site("history-2.html");
  EXPECT_EQ(Count(second, "<li>"), 50u);
  EXPECT_NE(second.find("<ol start=\"101\">"), std::string::npos);
  EXPECT_NE(second.find("<a href=\"history.html\">Newer lines</a>"), std::string::npos);
  EXPECT_FALSE(fs::exists("site/history-9.html"));
  EXPECT_TRUE(fs::is_directory("site/history-7.html"));
  EXPECT_TRUE(fs::exists("site/history-notes.html"));
}

// Status 2 stands for mistakes in the command line itself. Status 1 stands for failures met while
// running: a missing theme, a missing site folder, or --follow with no follow platform, which
// Admin() never passes.
TEST_F(WebCommandTest, CommandLineMistakes) {
  struct Case {
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {{"web"}, 2},
      {{"web", "site", "--theme", "../etc"}, 2},
      {{"list", "--follow"}, 2},
      {{"web", "site", "--since", "2026-01-01"}, 2},
      {{"web", "site", "--theme", "NOSUCH"}, 1},
      {{"web", "no-such-folder", "--theme", "SEAFLOOR"}, 1},
      {{"web", "site", "--follow"}, 1},  // no platform to follow with in this process
  };
  for (const Case& c : cases) {
    // The trace labels a case by its second and last arguments, or by the command alone when it
    // has no more.
    SCOPED_TRACE(c.args.size() > 1 ? c.args[1] + " " + c.args.back() : c.args[0]);
    EXPECT_EQ(Admin(c.args).status, c.status);
  }
}

class WebFollowTest : public WebCommandTest {
 protected:
  // Calls RunWeb directly with a follow platform, the only way these tests can reach following.
  int Follow(admin::FollowPlatform& platform, std::ostringstream& out, std::ostringstream& err) {
    admin::WebRequest request{site, 0, "SEAFLOOR", true, false};
    return admin::RunWeb(clock, request, &platform, out, err);
  }
};

// The scripted watch runs each callback as a change. At 6 the first posting is already published,
// then the theme file is hidden so the next rewrite fails. At 7 the theme is restored, and the
// third posting must then reach both files. The terminate flag at 10 ends the run with status 0.
TEST_F(WebFollowTest, RewritesAfterEveryChangeGoesOnAfterAFailureAndEndsOnTerminate) {
  std::ofstream("Wall.0", std::ios::binary) << Wall(kHostileWall);
  ScriptedWallWatch watch(clock);
  SignalFlags signals;
  bool listening = false;
  admin::FollowPlatform platform{&watch, &signals, [&] { listening = true; }};
  // Drops the first entry and appends a new one, so the wall always has exactly ten entries.
  auto post = [](const std::string& text) {
    std::vector<std::pair<std::string, std::string>> wall(kHostileWall.begin() + 1,
                                                          kHostileWall.end());
    wall.push_back({"Newest", text});
    std::ofstream("Wall.0", std::ios::binary) << AdminTest::Wall(wall);
  };
  std::string afterFirst;
  watch.ChangeAt(5, [&] { post("first posting"); });
  watch.ChangeAt(6, [&] {
    afterFirst = Site("wall.json");
    fs::rename("SEAFLOOR.ANS", "SEAFLOOR.OFF");  // the next rewrite fails
    post("second posting");
  });
  watch.ChangeAt(7, [&] {
    fs::rename("SEAFLOOR.OFF", "SEAFLOOR.ANS");
    post("third posting");
  });
  watch.ChangeAt(9, [&] { signals.hangup = 1; });
  watch.ChangeAt(10, [&] { signals.terminate = 1; });
  std::ostringstream out, err;
  EXPECT_EQ(Follow(platform, out, err), 0);
  EXPECT_TRUE(listening);
  EXPECT_EQ(watch.Watched(), "Wall.0");
  // A caller blocked or unblocked is a change of the pages too.
  EXPECT_EQ(watch.WatchedSideFiles(), std::vector<std::string>{"QTBLOCK.CFG"});
  EXPECT_NE(afterFirst.find("first posting"), std::string::npos);
  // The failed rewrite is reported on the error stream by naming the missing theme file, and
  // following goes on.
  EXPECT_NE(err.str().find("SEAFLOOR.ANS"), std::string::npos) << err.str();
  EXPECT_NE(Site("wall.json").find("third posting"), std::string::npos);
  EXPECT_NE(Site("index.html").find("third posting"), std::string::npos);
  EXPECT_NE(out.str().find("stopped following Wall.0"), std::string::npos);
  // Waits end only with a change or a signal: no waking on a timer in between.
  EXPECT_LE(clock.WaitCount(), 6);
}

// When the watch cannot start, RunWeb throws before writing anything, so no index.html exists
// afterwards.
TEST_F(WebFollowTest, AWatchTheSystemRefusesIsReported) {
  ScriptedWallWatch watch(clock);
  watch.RefuseStart();
  SignalFlags signals;
  admin::FollowPlatform platform{&watch, &signals, {}};
  std::ostringstream out, err;
  EXPECT_THROW(Follow(platform, out, err), DoorFailure);
  EXPECT_FALSE(fs::exists(site + "/index.html"));
}

}  // namespace
}  // namespace quilltag::testing
