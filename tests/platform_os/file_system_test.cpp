/*
 * Exercises the file-system layer in a fresh temporary folder. It covers opening files in
 * different ways, reading, writing, appending, seeking and truncating, and looking at a path's
 * kind, size and identity. It also covers replacing content in one step, renaming over a target,
 * and making, listing and removing folders. Put writes test files with the standard library and
 * Content reads them back through OpenFile, so each check meets the layer from outside.
 */
#include "platform/file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "tests/platform_os/os_temp_folder.h"

namespace quilltag {
namespace {

class FileSystemTest : public testing::InOsTempFolder {
 protected:
  void Put(const std::string& name, const std::string& bytes) {
    std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << bytes;
  }
  // Reads up to 1 << 20 bytes. A failed open or read shows as a marker string that no expectation
  // matches.
  std::string Content(const std::string& name) {
    OpenFile file = OpenFile::Open(In(name), {});
    EXPECT_TRUE(file.IsOpen()) << name;
    if (!file.IsOpen()) return "<not open>";
    return file.ReadRest(1 << 20).value_or("<failed>");
  }
};

TEST_F(FileSystemTest, WritesReadsAndAppendsThroughOpenFiles) {
  OpenWay make;
  // write, create and truncate start the file empty; the append way below adds at its end.
  make.write = make.create = make.truncate = true;
  OpenFile file = OpenFile::Open(In("WALL.DAT"), make);
  ASSERT_TRUE(file.IsOpen());
  ASSERT_TRUE(file.WriteAll("first\r\n"));
  ASSERT_TRUE(file.Flush());
  file.Close();

  OpenWay append;
  append.write = append.append = true;
  OpenFile more = OpenFile::Open(In("WALL.DAT"), append);
  ASSERT_TRUE(more.IsOpen());
  ASSERT_TRUE(more.WriteAll("second\r\n"));
  more.Close();
  EXPECT_EQ(Content("WALL.DAT"), "first\r\nsecond\r\n");

  OpenWay change;
  change.write = true;
  OpenFile edit = OpenFile::Open(In("WALL.DAT"), change);
  // The first line begins with the five bytes first, so seeking and truncating to 5 drops the
  // rest. The one-byte write then makes the size 6, first!.
  ASSERT_TRUE(edit.SeekTo(5));
  ASSERT_TRUE(edit.Truncate(5));
  ASSERT_TRUE(edit.WriteAll("!"));
  EXPECT_EQ(edit.Facts().size, 6u);
  edit.Close();
  EXPECT_EQ(Content("WALL.DAT"), "first!");
}

TEST_F(FileSystemTest, ReadRestStopsAtItsCap) {
  Put("BIG.ANS", std::string(5000, 'x'));
  OpenFile file = OpenFile::Open(In("BIG.ANS"), {});
  ASSERT_TRUE(file.IsOpen());
  // The cap bounds the read to 1000 of the 5000 bytes.
  EXPECT_EQ(file.ReadRest(1000).value_or("").size(), 1000u);
}

TEST_F(FileSystemTest, OpeningWhatIsNotThereSaysWhy) {
  std::string reason;
  EXPECT_FALSE(OpenFile::Open(In("MISSING.DAT"), {}, &reason).IsOpen());
  EXPECT_NE(reason.find("MISSING.DAT"), std::string::npos) << reason;

  OpenWay fresh;
  fresh.write = fresh.createNew = true;
  EXPECT_TRUE(OpenFile::Open(In("NEW.DAT"), fresh).IsOpen());
  // createNew refuses a file that already exists, so the second open fails.
  EXPECT_FALSE(OpenFile::Open(In("NEW.DAT"), fresh).IsOpen());
}

TEST_F(FileSystemTest, LooksTellKindSizeAndIdentity) {
  Put("A.DAT", "12345");
  Put("B.DAT", "12345");
  ASSERT_TRUE(MakeFolder(In("echo")));
  FileFacts a = LookAt(In("A.DAT"));
  FileFacts b = LookAt(In("B.DAT"));
  EXPECT_EQ(a.kind, FileKind::Regular);
  EXPECT_EQ(a.size, 5u);
  EXPECT_GT(a.modifiedNanoseconds, 0);
  EXPECT_TRUE(a.SameFileAs(LookAt(In("A.DAT"))));
  // SameFileAs compares identity, not content: two files holding the same five bytes differ.
  EXPECT_FALSE(a.SameFileAs(b));
  OpenFile open = OpenFile::Open(In("A.DAT"), {});
  EXPECT_TRUE(open.Facts().SameFileAs(a));
  EXPECT_EQ(LookAt(In("echo")).kind, FileKind::Folder);
  EXPECT_EQ(LookAt(In("nothing")).kind, FileKind::Missing);
  // A missing path is not the same file as anything, not even itself.
  EXPECT_FALSE(LookAt(In("nothing")).SameFileAs(LookAt(In("nothing"))));
}

TEST_F(FileSystemTest, ReplaceInOneStepPutsTheNewFileInPlace) {
  Put("WALL.DAT", "old");
  FileFacts before = LookAt(In("WALL.DAT"));
  std::string reason;
  ASSERT_TRUE(ReplaceWithContent(In("WALL.DAT"), In("WALL.DAT.1.tmp"), "new", &reason)) << reason;
  EXPECT_EQ(Content("WALL.DAT"), "new");
  // The new content arrives as a new file, so the identity changes, and the temporary name is gone
  // afterwards.
  EXPECT_FALSE(LookAt(In("WALL.DAT")).SameFileAs(before));
  EXPECT_EQ(LookAt(In("WALL.DAT.1.tmp")).kind, FileKind::Missing);
}

// Linux and Windows 10 1709 and later replace a file that a reader holds open, the reader going on
// with the old content; older Windows and Wine refuse, and the replace then changes nothing.
TEST_F(FileSystemTest, ReplaceWhileAReaderHoldsTheFileIsWholeOrNothing) {
  Put("WALL.DAT", "old");
  OpenFile reader = OpenFile::Open(In("WALL.DAT"), {});
  ASSERT_TRUE(reader.IsOpen());
  std::string reason;
  bool replaced = ReplaceWithContent(In("WALL.DAT"), In("WALL.DAT.1.tmp"), "new", &reason);
  // Whether or not the replace went through, the open reader still reads the old content.
  EXPECT_EQ(reader.ReadRest(100).value_or(""), "old");
  reader.Close();
  // Either outcome is whole, the new content or the old, and no temporary file is left.
  EXPECT_EQ(Content("WALL.DAT"), replaced ? "new" : "old") << reason;
  EXPECT_EQ(LookAt(In("WALL.DAT.1.tmp")).kind, FileKind::Missing);
  if (!replaced) {
    EXPECT_NE(reason.find("WALL.DAT"), std::string::npos) << reason;
  }
}

TEST_F(FileSystemTest, FailedReplaceLeavesTheFileAsItWas) {
  Put("WALL.DAT", "old");
  std::string reason;
  // The temporary file cannot be made in a folder that does not exist, so the replace fails with a
  // reason and the old content stays.
  EXPECT_FALSE(ReplaceWithContent(In("WALL.DAT"), In("no-folder/WALL.tmp"), "new", &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(Content("WALL.DAT"), "old");
}

TEST_F(FileSystemTest, FolderListingMakingAndRemoving) {
  ASSERT_TRUE(MakeFolder(In("area")));
  // Making a folder that already exists succeeds again.
  EXPECT_TRUE(MakeFolder(In("area")));
  Put("area/1.msg", "a");
  Put("area/2.msg", "b");
  std::optional<std::vector<std::string>> names = ListFolder(In("area"));
  ASSERT_TRUE(names.has_value());
  std::sort(names->begin(), names->end());
  EXPECT_EQ(*names, (std::vector<std::string>{"1.msg", "2.msg"}));
  EXPECT_TRUE(RemoveFile(In("area/1.msg")));
  // Removing a file that is already gone still reports success.
  EXPECT_TRUE(RemoveFile(In("area/1.msg")));
  EXPECT_EQ(ListFolder(In("area"))->size(), 1u);
  EXPECT_FALSE(ListFolder(In("nowhere")).has_value());
  Put("plain", "x");
  // A plain file in the way makes MakeFolder fail.
  EXPECT_FALSE(MakeFolder(In("plain")));
  EXPECT_TRUE(FlushFolder(In("area")));
}

TEST_F(FileSystemTest, RenameOverReplacesTheTarget) {
  Put("a", "one");
  Put("b", "two");
  ASSERT_TRUE(RenameOver(In("a"), In("b")));
  EXPECT_EQ(Content("b"), "one");
  EXPECT_EQ(LookAt(In("a")).kind, FileKind::Missing);
  std::string reason;
  // With the source gone, a second rename fails and says why.
  EXPECT_FALSE(RenameOver(In("a"), In("b"), &reason));
  EXPECT_FALSE(reason.empty());
}

TEST_F(FileSystemTest, UnicodeNamesSurviveTheRoundTrip) {
  // A name with bytes outside ASCII must come back byte for byte from the listing and must find
  // the same file again.
  const std::string name = "Th\xC3\xA8me-\xE2\x98\xBA.ANS";
  OpenWay make;
  make.write = make.create = true;
  ASSERT_TRUE(OpenFile::Open(In(name), make).WriteAll("art"));
  std::optional<std::vector<std::string>> names = ListFolder(Folder());
  ASSERT_TRUE(names.has_value());
  EXPECT_EQ(*names, std::vector<std::string>{name});
  EXPECT_EQ(LookAt(In(name)).size, 3u);
}

TEST(FolderOf, TakesThePartBeforeTheLastSeparator) {
  struct Case {
    std::string path, folder;
  };
  // A bare name's folder is "."; a file at the root keeps "/" as its folder.
  for (const Case& c : {Case{"WALL.DAT", "."}, Case{"door/WALL.DAT", "door"},
                        Case{"/srv/door/WALL.DAT", "/srv/door"}, Case{"/WALL.DAT", "/"}}) {
    EXPECT_EQ(FolderOf(c.path), c.folder) << c.path;
  }
}

}  // namespace
}  // namespace quilltag
