#include "platform/owners.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/platform_os/os_temp_folder.h"

namespace quilltag {
namespace {

class OwnersTest : public testing::InOsTempFolder {};

TEST_F(OwnersTest, AnUnknownUserIsNotFoundAndSaysWhy) {
  std::string reason;
  EXPECT_FALSE(LookUpUser("quilltag-no-such-user", reason).has_value());
  EXPECT_FALSE(reason.empty());
}

// A file given to the owner it has is allowed to anyone where files have owners; elsewhere every
// call says that there are none.
TEST_F(OwnersTest, AFileKeepsItsOwnerOrTheSystemSaysItHasNone) {
  std::ofstream(folder_ / "WALL.DAT") << "wall";
  std::optional<Owner> owner = OwnerOf(In("WALL.DAT"));
  std::string reason;
  if (SystemGivesFilesOwners()) {
    ASSERT_TRUE(owner.has_value());
    EXPECT_TRUE(GiveOwner(In("WALL.DAT"), *owner, reason)) << reason;
    EXPECT_EQ(OwnerOf(In("WALL.DAT")), owner);
    EXPECT_FALSE(OwnerOf(In("MISSING.DAT")).has_value());
    EXPECT_FALSE(GiveOwner(In("MISSING.DAT"), *owner, reason));
    EXPECT_NE(reason.find("MISSING.DAT"), std::string::npos) << reason;
  } else {
    EXPECT_FALSE(owner.has_value());
    EXPECT_FALSE(GiveOwner(In("WALL.DAT"), Owner{}, reason));
    EXPECT_NE(reason.find("Windows"), std::string::npos) << reason;
    EXPECT_FALSE(RunsAsRoot());
  }
}

}  // namespace
}  // namespace quilltag
