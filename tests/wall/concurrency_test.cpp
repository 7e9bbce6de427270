// Several door processes sharing one wall file, and processes killed while posting.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include "door/testing/test_session.h"
#include "store/wall_file.h"
#include "store/wall_record.h"
#include "wall/posting.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

using State = std::array<std::string, 10>;

std::string Join(const State& texts) {
  std::string line;
  for (const std::string& text : texts) line += text + "|";
  return line;
}

// A caller typing the text and the signature, and the posting that follows.
void TypeAndPost(TestDoor& door, const std::string& text, const std::string& signature) {
  door.link.ArriveAt(door.clock.Now() + 1, text + "\r");
  door.link.ArriveAt(door.clock.Now() + 2, signature + "\r");
  if (!PostLine(door.session)) throw std::runtime_error("not posted: " + text);
}

std::string WallWith(const State& texts, const std::string& sig) {
  WallEntries entries;
  for (size_t k = 0; k < 10; ++k) {
    entries.sig[k] = sig;
    entries.text[k] = texts[k];
  }
  return EncodeWall(entries, "");
}

class SharedWallTest : public InTempFolder {};

TEST_F(SharedWallTest, ConcurrentPostingsAreNeitherLostNorInterleaved) {
  constexpr int kWriters = 4;
  constexpr int kPostsEach = 12;
  constexpr int kReads = 200;
  State initial;
  for (int k = 0; k < 10; ++k) initial[k] = "init" + std::to_string(k);
  WriteFile("Wall.0", WallWith(initial, "Sysop"));

  std::vector<pid_t> children;
  for (int w = 0; w < kWriters; ++w) {
    children.push_back(StartChild([w] {
      TestDoor door;
      door.Connect();
      door.session.caller.UserName = "CALLER " + std::to_string(w);
      LoadWall(door.session);
      std::string states;
      for (int j = 0; j < kPostsEach; ++j) {
        std::string text = "P" + std::to_string(w) + "L" + std::to_string(j);
        TypeAndPost(door, text, "Node" + std::to_string(w));
        // What this posting wrote, as the session now holds it.
        states += Join(door.session.wall.WallText) + "\n";
      }
      WriteFile("states." + std::to_string(w), states);
      return 0;
    }));
    ASSERT_GE(children.back(), 0);
  }
  // A reader loading the wall while the writers post.
  children.push_back(StartChild([] {
    std::string seen;
    for (int r = 0; r < kReads; ++r) {
      TestDoor door;
      LoadWall(door.session);
      seen += Join(door.session.wall.WallText) + "\n";
    }
    WriteFile("seen", seen);
    return 0;
  }));
  ASSERT_GE(children.back(), 0);
  for (pid_t child : children) ASSERT_EQ(WaitForChild(child), 0);

  // Each posting's written state names, in its ninth entry, the posting written just before it.
  std::map<std::string, State> written;  // newest text -> the ten texts written with it
  for (int w = 0; w < kWriters; ++w) {
    std::istringstream lines(ReadFile("states." + std::to_string(w)));
    std::string line;
    while (std::getline(lines, line)) {
      State state;
      std::istringstream fields(line);
      for (std::string& text : state) std::getline(fields, text, '|');
      written[state[9]] = state;
    }
  }
  ASSERT_EQ(written.size(), static_cast<size_t>(kWriters * kPostsEach));

  TestDoor final;
  LoadWall(final.session);
  ASSERT_EQ(written.count(final.session.wall.WallText[9]), 1u);
  EXPECT_EQ(written[final.session.wall.WallText[9]], final.session.wall.WallText);
  // Walk back from the newest posting: every posting exactly once, each on top of the one before.
  std::vector<std::string> order;
  std::string text = final.session.wall.WallText[9];
  while (written.count(text) != 0) {
    const State& state = written[text];
    order.push_back(text);
    const std::string& before = state[8];
    if (written.count(before) != 0) {
      const State& previous = written[before];
      EXPECT_TRUE(std::equal(state.begin(), state.begin() + 9, previous.begin() + 1)) << text;
    } else {
      EXPECT_TRUE(std::equal(state.begin(), state.begin() + 9, initial.begin() + 1)) << text;
    }
    text = before;
  }
  EXPECT_EQ(text, "init9");
  EXPECT_EQ(order.size(), written.size()) << "postings lost";
  // Each node's lines stand in the order it posted them.
  std::reverse(order.begin(), order.end());
  std::map<char, int> lastLine;
  for (const std::string& posting : order) {
    int line = std::stoi(posting.substr(3));
    auto found = lastLine.find(posting[1]);
    if (found != lastLine.end()) {
      EXPECT_EQ(line, found->second + 1) << posting;
    }
    lastLine[posting[1]] = line;
  }

  // Every wall the reader saw was whole: the first wall or one a posting wrote.
  std::istringstream seen(ReadFile("seen"));
  std::string line;
  int reads = 0;
  while (std::getline(seen, line)) {
    ++reads;
    std::string newest = line.substr(0, line.size() - 1);
    newest = newest.substr(newest.rfind('|') + 1);
    if (line == Join(initial)) continue;
    ASSERT_EQ(written.count(newest), 1u) << line;
    EXPECT_EQ(line, Join(written[newest]));
  }
  EXPECT_EQ(reads, kReads);

  // The log holds every posting, three whole lines each, in each node's order.
  std::istringstream log(ReadFile("QUILLTAG.LOG"));
  std::set<std::string> logged;
  std::vector<std::string> logOrder;
  std::map<char, int> lastLogged;
  std::string first, second, third;
  while (std::getline(log, first)) {
    ASSERT_TRUE(std::getline(log, second) && std::getline(log, third));
    EXPECT_TRUE(first.starts_with("12-24-1996 - ")) << first;
    EXPECT_EQ(third, " \r");
    ASSERT_TRUE(second.starts_with("Node")) << second;
    std::string posting = second.substr(second.find(" - ") + 3);
    posting = posting.substr(0, posting.size() - 2);  // the final blank and the CR
    EXPECT_EQ(second, "Node" + posting.substr(1, 1) + "  - " + posting + " \r");
    EXPECT_TRUE(first.ends_with(std::string(" - Conversation 0 - CALLER ") + posting[1] + "\r"))
        << first;
    int lineNumber = std::stoi(posting.substr(3));
    auto found = lastLogged.find(posting[1]);
    EXPECT_EQ(lineNumber, found == lastLogged.end() ? 0 : found->second + 1) << posting;
    lastLogged[posting[1]] = lineNumber;
    logged.insert(posting);
    logOrder.push_back(posting);
  }
  EXPECT_EQ(logged.size(), written.size());
  // The log tells the wall's story: its postings stand in the order they went onto the wall.
  EXPECT_EQ(logOrder, order);
}

// The wall a run of postings K<first>..K<first + 9> leaves.
State Window(int newest) {
  State texts;
  for (int k = 0; k < 10; ++k) texts[k] = "K" + std::to_string(newest - 9 + k);
  return texts;
}

TEST_F(SharedWallTest, ProcessKilledWhilePostingLeavesTheWallWhole) {
  constexpr int kRuns = 40;
  WriteFile("Wall.0", WallWith(Window(10), "S"));
  std::mt19937 random(12345);
  int newest = 10;
  int tempsLeft = 0;
  for (int run = 0; run < kRuns; ++run) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = StartChild([&] {
      ::close(ready[0]);
      TestDoor door;
      door.session.options.NoLog = 1;
      LoadWall(door.session);
      int next = std::stoi(door.session.wall.WallText[9].substr(1)) + 1;
      char byte = 1;
      if (::write(ready[1], &byte, 1) != 1) return 1;
      for (;; ++next) TypeAndPost(door, "K" + std::to_string(next), "S");
    });
    ASSERT_GE(child, 0);
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    // The moment of the kill: anywhere within the next few postings.
    ::usleep(std::uniform_int_distribution<useconds_t>(0, 15000)(random));
    ::kill(child, SIGKILL);
    ASSERT_EQ(WaitForChild(child), 1000 + SIGKILL);

    std::string bytes = ReadFile("Wall.0");
    ASSERT_EQ(bytes.size(), 800u) << "run " << run;
    WallEntries entries = DecodeWall(bytes);
    int now = std::stoi(entries.text[9].substr(1));
    ASSERT_GE(now, newest) << "run " << run;
    ASSERT_EQ(bytes, WallWith(Window(now), "S")) << "run " << run;
    newest = now;
    if (Exists("Wall.0.tmp")) ++tempsLeft;
  }
  std::cout << "[          ] " << kRuns << " kills; wall advanced to K" << newest << "; "
            << tempsLeft << " kills fell inside a write\n";
  // A posting after the kills finds the wall as the last kill left it.
  TestDoor door;
  door.session.options.NoLog = 1;
  LoadWall(door.session);
  TypeAndPost(door, "after", "S");
  State expected = Window(newest);
  std::rotate(expected.begin(), expected.begin() + 1, expected.end());
  expected[9] = "after";
  EXPECT_EQ(ReadFile("Wall.0"), WallWith(expected, "S"));
  EXPECT_FALSE(Exists("Wall.0.tmp"));
}

}  // namespace
}  // namespace quilltag::testing
