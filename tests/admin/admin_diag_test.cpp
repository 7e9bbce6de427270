// quilltag-admin diag: the door's diagnostic log, shown safely.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "admin_test_support.h"
#include "door/testing/test_session.h"
#include "session/diagnostic_log.h"

namespace quilltag::testing {
namespace {

TEST_F(AdminTest, DiagShowsTheDoorsDiagnosticLinesAsText) {
  Result none = Admin({"diag"});
  EXPECT_EQ(none.status, 0) << none.err;
  EXPECT_EQ(none.out, "no QTDIAG.LOG in this folder: nothing has gone wrong yet\n");

  TestDoor door;
  door.session.caller.UserName = "Ren\x82";
  WriteDiagnostic(door.session.diagnostics, "session ended: carrier lost");
  // A line planted by hand shows its control bytes as the PC's glyphs, never as controls.
  WriteFile("QTDIAG.LOG", ReadFile("QTDIAG.LOG") + "planted \x1b[2J\x07\n");
  Result r = Admin({"diag"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The door writes a letter of the code page's 128-159 (0x82, e-acute) as its plain letter: the
  // same byte is a control on an 8-bit terminal showing the log raw.
  EXPECT_EQ(r.out,
            "12-24-1996 10:00:00 node 0 Wall.0 \"Rene\": session ended: carrier lost\n"
            "planted \xe2\x86\x90[2J\xe2\x80\xa2\n");
}

// Nothing another board sends acts as a control on a terminal showing QTDIAG.LOG raw: no C0, no
// DEL, no byte 128-159, so no C1 control in either reading (raw, or C2 9B as UTF-8).
TEST_F(AdminTest, TheDiagnosticLogHoldsNoControlInAnyReading) {
  TestDoor door;
  door.session.caller.UserName =
      "\xc2\x9b"
      "2J\x9b"
      "31m";
  WriteDiagnostic(door.session.diagnostics,
                  "Source: \xc2\x9b"
                  "2J\x1b[2J\x07\x7f\x90\x9d\x9e\x9f end");
  std::string log = ReadFile("QTDIAG.LOG");
  ASSERT_FALSE(log.empty());
  for (unsigned char c : log.substr(0, log.size() - 1)) {
    EXPECT_TRUE(c >= 32 && c != 127 && !(c >= 0x80 && c <= 0x9f)) << static_cast<int>(c);
  }
  EXPECT_NE(log.find("\"\xc2"
                     "c2Jc31m\": Source: \xc2"
                     "c2J [2J  EYPf end\n"),
            std::string::npos)
      << log;
}

TEST_F(AdminTest, DiagOfALogThatIsNotAFileFailsAtOnce) {
  ASSERT_EQ(::mkfifo("QTDIAG.LOG", 0600), 0);
  Result r = Admin({"diag"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quilltag-admin: QTDIAG.LOG: not a regular file\n");
}

}  // namespace
}  // namespace quilltag::testing
