/*
 * Checks that a symbolic link is seen as a link, is followed or refused as the caller chooses, and
 * is not written through when planted where ReplaceWithContent puts its temporary file.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/file_system.h"
#include "tests/platform_os/os_temp_folder.h"

namespace quilltag {
namespace {

class FileLinksTest : public testing::InOsTempFolder {};

TEST_F(FileLinksTest, ARefusedLinkIsNeitherOpenedNorFollowed) {
  std::ofstream(In("WALL.DAT")) << "wall";
  std::error_code error;
  std::filesystem::create_symlink(In("WALL.DAT"), In("LINK.DAT"), error);
  if (error) GTEST_SKIP() << "this system makes no symbolic links here: " << error.message();

  EXPECT_EQ(LookAt(In("LINK.DAT"), Links::Refuse).kind, FileKind::Link);
  EXPECT_EQ(LookAt(In("LINK.DAT"), Links::Follow).kind, FileKind::Regular);
  EXPECT_TRUE(LookAt(In("LINK.DAT")).SameFileAs(LookAt(In("WALL.DAT"))));

  OpenWay refusing;
  refusing.refuseLinks = true;
  EXPECT_FALSE(OpenFile::Open(In("LINK.DAT"), refusing).IsOpen());
  EXPECT_TRUE(OpenFile::Open(In("WALL.DAT"), refusing).IsOpen());
  // Without refuseLinks, an open follows the link to WALL.DAT.
  EXPECT_TRUE(OpenFile::Open(In("LINK.DAT"), {}).IsOpen());

  // The replace in one step writes its temporary file without following a link planted there.
  std::filesystem::create_symlink(In("WALL.DAT"), In("NEW.tmp"), error);
  ASSERT_FALSE(error);
  // The replace fails instead of writing through the planted link, and WALL.DAT keeps its content,
  // as checked below.
  EXPECT_FALSE(ReplaceWithContent(In("OTHER.DAT"), In("NEW.tmp"), "planted"));
  std::ifstream wall(In("WALL.DAT"));
  std::string content;
  std::getline(wall, content);
  EXPECT_EQ(content, "wall");
}

}  // namespace
}  // namespace quilltag
