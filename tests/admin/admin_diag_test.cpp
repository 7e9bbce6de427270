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
  EXPECT_EQ(r.out,
            "12-24-1996 10:00:00 node 0 Wall.0 \"Ren\xc3\xa9\": session ended: carrier lost\n"
            "planted \xe2\x86\x90[2J\xe2\x80\xa2\n");
}

TEST_F(AdminTest, DiagOfALogThatIsNotAFileFailsAtOnce) {
  ASSERT_EQ(::mkfifo("QTDIAG.LOG", 0600), 0);
  Result r = Admin({"diag"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "quilltag-admin: QTDIAG.LOG: not a regular file\n");
}

}  // namespace
}  // namespace quilltag::testing
