/*
 * Tests that a watch started on a wall file signals its first change event for any write in the
 * wall's folder, while TakeChange answers true only after the wall itself was replaced, and that a
 * folder added with WatchFolder gets an event of its own. Each test waits on the event before
 * asking TakeChange, so the answer does not hang on timing.
 */
#include "platform/windows/change_notification_wall_watch.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>

#include "tests/platform_os/os_temp_folder.h"

namespace quilltag {
namespace {

// Generous: the change is already made; the bound only keeps a broken wait from hanging the run.
constexpr DWORD kPatienceMs = 60000;

class WallWatchTest : public testing::InOsTempFolder {
 protected:
  // Blocks until the watch's event at index which is signalled; in these tests index 0 answers to
  // writes in the wall's folder and index 1 to the folder given to WatchFolder.
  void WaitForNotification(ChangeNotificationWallWatch& watch, size_t which) {
    ASSERT_LT(which, watch.ChangeEvents().size());
    ASSERT_EQ(WaitForSingleObject(static_cast<HANDLE>(watch.ChangeEvents()[which]), kPatienceMs),
              WAIT_OBJECT_0);
  }
};

TEST_F(WallWatchTest, AReplacedWallIsAChangeAnotherFileIsNot) {
  ASSERT_TRUE(ReplaceWithContent(In("WALL.DAT"), In("WALL.1.tmp"), "ten lines"));
  ChangeNotificationWallWatch watch;
  std::string detail;
  ASSERT_TRUE(watch.Start(In("WALL.DAT"), detail)) << detail;
  // Nothing has been written since Start, so there is no change to take.
  EXPECT_FALSE(watch.TakeChange());

  std::ofstream(folder_ / "OTHER.TXT") << "not the wall";
  WaitForNotification(watch, 0);
  // The folder's event fired for OTHER.TXT, but a file other than the wall is not a change.
  EXPECT_FALSE(watch.TakeChange());

  ASSERT_TRUE(ReplaceWithContent(In("WALL.DAT"), In("WALL.2.tmp"), "eleven lines"));
  WaitForNotification(watch, 0);
  EXPECT_TRUE(watch.TakeChange());
  // Taking the change clears it: a second call with no new replacement gives false.
  EXPECT_FALSE(watch.TakeChange());
}

TEST_F(WallWatchTest, AMessageInTheEchoAreaIsAChange) {
  ASSERT_TRUE(MakeFolder(In("echo")));
  ChangeNotificationWallWatch watch;
  std::string detail;
  ASSERT_TRUE(watch.Start(In("WALL.DAT"), detail)) << detail;
  ASSERT_TRUE(watch.WatchFolder(In("echo"), detail)) << detail;
  std::ofstream(folder_ / "echo" / "1.msg") << "message";
  WaitForNotification(watch, 1);
  EXPECT_TRUE(watch.TakeChange());
  EXPECT_FALSE(watch.WatchFolder(In("no-such-folder"), detail));
  EXPECT_NE(detail.find("no-such-folder"), std::string::npos) << detail;
}

}  // namespace
}  // namespace quilltag
