#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "door/testing/test_session.h"
#include "platform/failure.h"
#include "term/output.h"
#include "term/status_line.h"
#include "wall/theme.h"
#include "wall_test_support.h"

namespace quilltag::testing {
namespace {

std::string Goto(int row, int column) {
  return "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
}
const std::string kSigColor = "\x1b[1;36;40m";   // 11, light cyan
const std::string kTextColor = "\x1b[0;36;40m";  // 3, cyan

class DrawWallTest : public InTempFolder {
 protected:
  void SetUp() override {
    InTempFolder::SetUp();
    door.Connect();
    s.options.ThemeName = "FIXTURE";
    WriteFile("FIXTURE.ANS", "\x1b[2J`1Backdrop\r\nend");
    for (int k = 0; k < 10; ++k) {
      s.wall.WallSig[k] = "Sig" + std::to_string(k);
      s.wall.WallText[k] = "Text " + std::to_string(k);
    }
  }
  // What DrawWall sends after the backdrop for entries drawn as the given texts.
  static std::string Entries(const std::array<std::string, 10>& sigs,
                             const std::array<std::string, 10>& texts) {
    std::string bytes;
    for (int k = 0; k < 10; ++k) {
      bytes += Goto(9 + k, 6) + kSigColor + sigs[k] + Goto(9 + k, 22) + kTextColor + texts[k];
    }
    return bytes;
  }
  TestDoor door;
  Session& s = door.session;
};

TEST_F(DrawWallTest, BackdropThenEachEntryAtItsPlaceAndColour) {
  s.wall.WallSig[0] = "";                 // the colour is still sent
  s.wall.WallSig[1] = "Bob   ";           // trailing blanks are not
  s.wall.WallText[1] = "  `%Hi `4there";  // leading blanks and colour codes are
  std::array<std::string, 10> sigs = s.wall.WallSig, texts = s.wall.WallText;
  sigs[1] = "Bob";
  texts[1] = "  \x1b[1;37;40mHi \x1b[0;31;40mthere";
  DrawWall(s.output, s.options, s.Layout, s.wall);
  EXPECT_EQ(door.link.Sent(), "\x1b[2J\x1b[0;34;40mBackdropend" + Entries(sigs, texts));

  EXPECT_EQ(door.Row(9).substr(5, 13), std::string(13, ' '));
  EXPECT_EQ(door.Row(10).substr(5, 3), "Bob");
  EXPECT_EQ(s.local.screen.At(10, 6).fore, 11);
  EXPECT_EQ(door.Row(10).substr(21, 10), "  Hi there");
  EXPECT_EQ(s.local.screen.At(10, 25).fore, 15);
  EXPECT_EQ(s.local.screen.At(10, 28).fore, 4);
  EXPECT_EQ(door.Row(18).substr(21, 6), "Text 9");
  EXPECT_EQ(s.local.screen.At(18, 22).fore, 3);
}

// A wall file edited by hand or written by another program may hold control bytes: none of them
// reaches the caller, each is drawn as a blank. Zero bytes are drawn as they are.
TEST_F(DrawWallTest, StoredControlBytesAreNeverSent) {
  std::string every;
  for (int byte = 1; byte < 32; ++byte) every += static_cast<char>(byte);
  every += '\x7f';
  s.wall.WallSig[0] = "\x1b[2J";
  s.wall.WallText[0] = "A" + every + "Z";
  s.wall.WallText[1] = "x\x1b]0;title\x07y\r\n";
  s.wall.WallSig[2] = std::string(13, '\0');
  s.wall.WallText[2] = std::string(55, '\0');
  std::array<std::string, 10> sigs = s.wall.WallSig, texts = s.wall.WallText;
  sigs[0] = " [2J";
  texts[0] = "A" + std::string(32, ' ') + "Z";
  texts[1] = "x ]0;title y  ";
  DrawWall(s.output, s.options, s.Layout, s.wall);
  std::string entries =
      door.link.Sent().substr(std::string("\x1b[2J\x1b[0;34;40mBackdropend").size());
  EXPECT_EQ(entries, Entries(sigs, texts));
  // Only the door's own sequences carry an ESC.
  size_t escapes = 0;
  for (char c : entries) escapes += c == '\x1b';
  EXPECT_EQ(escapes, 40u);
  EXPECT_EQ(door.Row(9).substr(5, 4), " [2J");
  EXPECT_EQ(door.Row(10).substr(21, 14), "x ]0;title y  ");
}

TEST_F(DrawWallTest, PositionsOffTheScreenMoveNothing) {
  s.Layout.SigColumn = 0;    // no signature moves at all
  s.Layout.TextTopRow = 20;  // rows 25 and beyond are skipped
  std::string expected = "\x1b[2J\x1b[0;34;40mBackdropend";
  for (int k = 0; k < 10; ++k) {
    expected += kSigColor + "Sig" + std::to_string(k);
    if (20 + k <= 24) expected += Goto(20 + k, 22);
    expected += kTextColor + "Text " + std::to_string(k);
  }
  DrawWall(s.output, s.options, s.Layout, s.wall);
  EXPECT_EQ(door.link.Sent(), expected);
}

// A link that keeps what is sent, as the sysop's tool's own link does.
class KeptBytes final : public LocalSerialKit {
 public:
  void SerialSendString(std::string_view text) override { sent.append(text); }
  std::string sent;
};

// The sysop's tool draws the wall without a door session: an output over a plain link, a screen of
// its own and a poll point that does nothing sends the caller's bytes the session sends, and
// leaves the same screen and the same drawn places.
TEST_F(DrawWallTest, DrawsTheSameWithoutASession) {
  for (int16_t liveWall : {0, 1}) {
    SCOPED_TRACE(liveWall);
    TestDoor withSession;
    withSession.Connect();
    Session& session = withSession.session;
    session.options = s.options;
    session.options.LiveWall = liveWall;
    session.wall.WallSig = s.wall.WallSig;
    session.wall.WallText = s.wall.WallText;
    DrawWall(session.output, session.options, session.Layout, session.wall);

    KeptBytes link;
    LocalScreen local;
    NoPollPoint poll;
    CallerOutput out(link, local, poll);
    WallEntriesPart wall;
    wall.WallSig = s.wall.WallSig;
    wall.WallText = s.wall.WallText;
    DrawWall(out, session.options, session.Layout, wall);

    EXPECT_EQ(link.sent, withSession.link.Sent());
    EXPECT_EQ(out.LastColor, session.output.LastColor);
    for (int row = 1; row <= ScreenModel::kRows; ++row) {
      for (int col = 1; col <= ScreenModel::kCols; ++col) {
        ASSERT_TRUE(local.screen.At(row, col) == session.local.screen.At(row, col))
            << "row " << row << ", column " << col;
        if (liveWall != 0) {
          ASSERT_TRUE(wall.Drawn.backdrop.At(row, col) == session.wall.Drawn.backdrop.At(row, col))
              << "backdrop row " << row << ", column " << col;
        }
      }
    }
    EXPECT_EQ(local.screen.Row(), session.local.screen.Row());
    EXPECT_EQ(local.screen.Col(), session.local.screen.Col());
    EXPECT_EQ(wall.Drawn.valid, liveWall != 0);
    EXPECT_EQ(wall.Drawn.sigEnd, session.wall.Drawn.sigEnd);
    EXPECT_EQ(wall.Drawn.textEnd, session.wall.Drawn.textEnd);
  }
}

// The backdrop and the entries are kept as one list on the local screen: a redraw of the same wall
// only puts the kept result in place, a changed wall is interpreted from the first entry that
// differs. Either way the screen, the cursor, the colours and each entry's end column are what a
// session drawing the wall afresh gets.
TEST_F(DrawWallTest, RedrawsFromTheKeptListLookAsDrawnAfresh) {
  s.Layout.TextColumn = 40;  // a full text runs past column 80
  s.local.StatusOn = 1;
  auto set = [&](int k, std::string sig, std::string text) {
    s.wall.WallSig[k] = std::move(sig);
    s.wall.WallText[k] = std::move(text);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    bool reused;
  };
  const std::vector<Step> steps = {
      {"first drawing", [] {}, false},
      {"the same wall", [] {}, true},
      {"the same wall again", [] {}, true},
      {"an entry shorter", [&] { set(4, "`4Al", "short"); }, false},
      {"the shorter entry redrawn", [] {}, true},
      {"an entry running past the edge", [&] { set(9, "Zed", "`%" + std::string(55, 'w')); },
       false},
      {"that wall redrawn", [] {}, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    size_t reusedBefore = s.local.backdropMemo ? s.local.backdropMemo->TimesReused() : 0;
    // As the main loop redraws.
    SetColor(s.output, 14, 0, 0);
    ClearAndStatus(s.output, s.caller, s.ProgramVersion);
    DrawWall(s.output, s.options, s.Layout, s.wall);
    ASSERT_NE(s.local.backdropMemo, nullptr);
    EXPECT_EQ(s.local.backdropMemo->TimesReused() > reusedBefore, step.reused);

    TestDoor afresh;
    afresh.Connect();
    Session& fresh = afresh.session;
    fresh.options = s.options;
    fresh.Layout = s.Layout;
    fresh.local.StatusOn = 1;
    fresh.wall.WallSig = s.wall.WallSig;
    fresh.wall.WallText = s.wall.WallText;
    SetColor(fresh.output, 14, 0, 0);
    ClearAndStatus(fresh.output, fresh.caller, fresh.ProgramVersion);
    DrawWall(fresh.output, fresh.options, fresh.Layout, fresh.wall);

    for (int row = 1; row <= ScreenModel::kRows; ++row) {
      EXPECT_EQ(door.Row(row), afresh.Row(row)) << "row " << row;
      for (int col = 1; col <= ScreenModel::kCols; ++col) {
        ASSERT_TRUE(s.local.screen.At(row, col) == fresh.local.screen.At(row, col))
            << "row " << row << ", column " << col;
      }
    }
    EXPECT_EQ(s.local.screen.Row(), fresh.local.screen.Row());
    EXPECT_EQ(s.local.screen.Col(), fresh.local.screen.Col());
    EXPECT_EQ(s.local.CurFore, fresh.local.CurFore);
    EXPECT_EQ(s.local.CurBack, fresh.local.CurBack);
    EXPECT_EQ(s.output.LastColor, fresh.output.LastColor);
    EXPECT_EQ(s.wall.Drawn.sigEnd, fresh.wall.Drawn.sigEnd);
    EXPECT_EQ(s.wall.Drawn.textEnd, fresh.wall.Drawn.textEnd);
  }
  EXPECT_EQ(s.wall.Drawn.textEnd[9], ScreenModel::kCols + 1);
  EXPECT_EQ(s.wall.Drawn.textEnd[4], 45);
}

TEST_F(DrawWallTest, MissingBackdropIsAFailure) {
  s.options.ThemeName = "NOSUCH";
  EXPECT_THROW(DrawWall(s.output, s.options, s.Layout, s.wall), DoorFailure);
}

}  // namespace
}  // namespace quilltag::testing
