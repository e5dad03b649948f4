#include "platform/files/file_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include "testing/temp_dir.h"

namespace tavlin::platform {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::write_file;

bool has_user_xattrs(const fs::path& folder) {
  const fs::path probe = folder / "probe";
  write_file(probe, "");
  const bool ok = ::setxattr(probe.c_str(), "user.probe", "1", 1, 0) == 0;
  fs::remove(probe);
  return ok;
}

bool has_stored_word(const fs::path& path) {
  return ::lgetxattr(path.c_str(), kAttributesName, nullptr, 0) >= 0;
}

mode_t mode_of(const fs::path& path) {
  struct stat meta {};
  ::lstat(path.c_str(), &meta);
  return meta.st_mode & 07777;
}

class FileAttributesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_user_xattrs(temp.path())) GTEST_SKIP() << "no user extended attributes here";
  }
  tavlin::testing::TempDir temp;
};

TEST_F(FileAttributesTest, AFolderKeepsItsWordAndNormalLeavesNoTrace) {
  const fs::path folder = temp / "f";
  fs::create_directory(folder);
  const mode_t before = mode_of(folder);
  ASSERT_TRUE(set_file_attributes(folder, kAttributeReadOnly | kAttributeSystem));
  EXPECT_EQ(*get_file_attributes(folder), kAttributeDirectory | kAttributeReadOnly | kAttributeSystem);
  EXPECT_EQ(mode_of(folder), before);  // a folder's mode is never touched

  ASSERT_TRUE(set_file_attributes(folder, 0));  // nothing settable: normal
  EXPECT_EQ(*get_file_attributes(folder), kAttributeDirectory);
  EXPECT_FALSE(has_stored_word(folder));

  ASSERT_TRUE(set_file_attributes(folder, 0x11));  // the directory bit is not settable
  EXPECT_EQ(*get_file_attributes(folder), 0x11u);
  ASSERT_TRUE(set_file_attributes(folder, kAttributeNormal));
  EXPECT_FALSE(has_stored_word(folder));
}

TEST_F(FileAttributesTest, AFilesReadOnlyMarkIsItsOwnerWriteBit) {
  const fs::path file = temp / "desktop.ini";
  write_file(file, "x");
  fs::permissions(file, fs::perms(0640));
  ASSERT_TRUE(set_file_attributes(file, kAttributeReadOnly | kAttributeHidden | kAttributeSystem));
  EXPECT_EQ(mode_of(file), 0440u);
  EXPECT_EQ(*get_file_attributes(file), kAttributeReadOnly | kAttributeHidden | kAttributeSystem);
  ASSERT_TRUE(set_file_attributes(file, kAttributeNormal));
  EXPECT_EQ(mode_of(file), 0640u);
  EXPECT_EQ(*get_file_attributes(file), 0u);
  EXPECT_FALSE(has_stored_word(file));
}

TEST_F(FileAttributesTest, ADotNameReadsHiddenWithoutStoringIt) {
  const fs::path folder = temp / ".cache";
  fs::create_directory(folder);
  EXPECT_EQ(*get_file_attributes(folder), kAttributeDirectory | kAttributeHidden);
  ASSERT_TRUE(set_file_attributes(folder, kAttributeHidden));
  EXPECT_FALSE(has_stored_word(folder));
}

TEST_F(FileAttributesTest, ALinkReadsAsAReparsePoint) {
  fs::create_directory(temp / "target");
  fs::create_directory_symlink(temp / "target", temp / "link");
  EXPECT_TRUE(is_reparse_point(temp / "link"));
  EXPECT_FALSE(is_reparse_point(temp / "target"));
  EXPECT_FALSE(is_reparse_point(temp / "missing"));
  EXPECT_EQ(*get_file_attributes(temp / "link"), kAttributeReparsePoint | kAttributeDirectory);
  EXPECT_FALSE(get_file_attributes(temp / "missing"));
}

TEST_F(FileAttributesTest, RemoveJunctionTakesOnlyLinks) {
  const fs::path target = temp / "target";
  write_file(target / "kept.txt", "kept");
  fs::create_directory_symlink(target, temp / "link");

  auto plain = remove_junction(target);
  ASSERT_FALSE(plain);
  EXPECT_EQ(plain.error(), "not a junction; refused");
  EXPECT_TRUE(fs::exists(target / "kept.txt"));

  auto missing = remove_junction(temp / "missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "not a junction; refused");

  ASSERT_TRUE(remove_junction(temp / "link"));
  EXPECT_FALSE(fs::symlink_status(temp / "link").type() != fs::file_type::not_found);
  EXPECT_TRUE(fs::exists(target / "kept.txt"));
}

}  // namespace
}  // namespace tavlin::platform
