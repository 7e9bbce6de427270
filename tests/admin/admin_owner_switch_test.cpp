// What the tool does with the outcome of its switch to the door folder's owner: it goes on only
// when the switch was made (or none was needed), and otherwise stops before touching the folder
// with a message naming the command to run instead.
#include <gtest/gtest.h>

#include "admin/shell_word.h"
#include "admin_test_support.h"

namespace quilltag::testing {
namespace {

OwnerSwitch Unchanged() {
  return {};
}
OwnerSwitch Switched() {
  return {OwnerSwitch::Outcome::kSwitched, "bbs", 1000, 0, ""};
}
OwnerSwitch Failed() {
  return {OwnerSwitch::Outcome::kFailed, "bbs", 1000, 0, "setuid: Operation not permitted"};
}
OwnerSwitch Unknown() {
  return {OwnerSwitch::Outcome::kUnknownOwner, "", 4711, 0, ""};
}
OwnerSwitch OthersWrite() {
  return {OwnerSwitch::Outcome::kOthersMayWrite, "", 0, 0775, ""};
}

int calls = 0;
OwnerSwitch Counted() {
  ++calls;
  return {};
}

class OwnerSwitchTest : public AdminTest {
 protected:
  Result AdminAs(OwnerSwitch (*become)(), std::vector<std::string> args) {
    args.insert(args.begin(), "quilltag-admin");
    std::ostringstream out;
    std::ostringstream err;
    int status = admin::RunAdmin(args, clock, out, err, nullptr, become);
    return {status, out.str(), err.str()};
  }
};

TEST_F(OwnerSwitchTest, OnlyAMadeSwitchLetsTheToolWorkInTheFolder) {
  struct Case {
    OwnerSwitch (*become)();
    int status;
    const char* says;
  };
  for (const Case& c : {
           Case{Unchanged, 0, ""},
           Case{Switched, 0, ""},
           Case{Failed, 1,
                "cannot become bbs, the owner of FOLDER (setuid: Operation not permitted); run "
                "the tool as that user instead: runuser -u bbs -- quilltag-admin block --caller "
                "'Ren\xc3\xa9 O'\\''Hara'"},
           Case{Unknown, 1, "FOLDER belongs to user number 4711, who is no user of this machine"},
           Case{OthersWrite, 1, "FOLDER belongs to root, but other users may write it (mode 0775)"},
       }) {
    SCOPED_TRACE(c.says);
    std::filesystem::remove("QTBLOCK.CFG");
    Result r = AdminAs(c.become, {"block", "--caller", "Ren\xc3\xa9 O'Hara"});
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string says = c.says;
    if (size_t at = says.find("FOLDER"); at != std::string::npos) {
      says.replace(at, 6, Folder().string());
    }
    EXPECT_NE(r.err.find(says), std::string::npos) << r.err;
    EXPECT_EQ(Exists("QTBLOCK.CFG"), c.status == 0);
    if (c.status != 0) {
      EXPECT_NE(r.err.find("runuser -u "), std::string::npos) << r.err;
    }
  }
}

// Every command that works in the folder asks first; init makes its folder as the one who ran it.
TEST_F(OwnerSwitchTest, EveryCommandButInitAsksForTheSwitch) {
  ::setenv("QUILLTAG_DATA", QUILLTAG_SOURCE_DIR, 1);
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"list"},
                                             {"remove", "1"},
                                             {"clear"},
                                             {"history"},
                                             {"removed"},
                                             {"restore", "1"},
                                             {"log"},
                                             {"diag"},
                                             {"preview", "SEAFLOOR"},
                                             {"check"},
                                             {"echo"},
                                             {"echo-take"},
                                             {"web", "out"},
                                             {"block", "--caller", "x"},
                                             {"unblock", "--caller", "x"},
                                             {"blocks"}}) {
    SCOPED_TRACE(args[0]);
    calls = 0;
    AdminAs(Counted, args);
    EXPECT_EQ(calls, 1);
  }
  calls = 0;
  EXPECT_EQ(AdminAs(Counted, {"init", "door"}).status, 0);
  EXPECT_EQ(calls, 0);
  ::unsetenv("QUILLTAG_DATA");
}

TEST(ShellWord, AWordComesBackAsTheShellReadsIt) {
  struct Case {
    const char* word;
    const char* written;
  };
  for (const Case& c :
       {Case{"--dir", "--dir"}, Case{"/srv/bbs/door", "/srv/bbs/door"}, Case{"", "''"},
        Case{"my door", "'my door'"}, Case{"O'Hara", "'O'\\''Hara'"}, Case{"$(id)", "'$(id)'"},
        Case{"a;b", "'a;b'"}}) {
    EXPECT_EQ(admin::ShellWord(c.word), c.written) << c.word;
  }
}

}  // namespace
}  // namespace quilltag::testing
