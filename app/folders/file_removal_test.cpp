/*
 * Checks which paths the file removal touches and how it retries, using a counted delete and a
 * sleep that only records its length. No test really waits.
 */
#include "app/folders/file_removal.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;

// Both returned functions capture this, so the object must outlive them. With fail_with 0 the real
// delete runs; any other value is returned as the error and the disk is left alone.
struct CountingSteps {
  explicit CountingSteps(int fail = 0) : fail_with(fail) {}
  int fail_with = 0;
  int unlinks = 0;
  std::vector<int> waits;
  RemoveStep unlink() {
    return [this](const fs::path& path) {
      ++unlinks;
      return fail_with != 0 ? std::error_code(fail_with, std::generic_category()) : unlink_file(path);
    };
  }
  RetrySleep sleep() {
    return [this](std::chrono::milliseconds wait) { waits.push_back(static_cast<int>(wait.count())); };
  }
  void remove(const fs::path& path) { (void)remove_file_with_retry(path, sleep(), unlink()); }
};

TEST(RemovePlainFile, AReadOnlyFileGoesFoldersAndLinksStay) {
  tavlin::testing::TempDir dir;
  tavlin::testing::write_file(dir / "file.txt", "x");
  fs::permissions(dir / "file.txt", fs::perms::owner_read);
  tavlin::testing::write_file(dir / "folder" / "inside.txt", "x");
  fs::create_symlink(dir / "file.txt", dir / "link");
  CountingSteps counting;
  counting.remove(dir / "folder");
  counting.remove(dir / "link");
  counting.remove(dir / "missing");
  // Folder, link and missing path are turned away before the delete step, so the count stays 0.
  EXPECT_EQ(counting.unlinks, 0);
  EXPECT_TRUE(fs::exists(dir / "folder" / "inside.txt"));
  EXPECT_TRUE(fs::is_symlink(dir / "link"));

  counting.remove(dir / "file.txt");
  EXPECT_FALSE(fs::exists(dir / "file.txt"));
  EXPECT_EQ(counting.unlinks, 1);
}

// One first attempt and six repeats make seven; the waits add up to 1,575 ms. The file stays in
// place throughout because the failing step never touches it.
TEST(RemovePlainFile, ABusyFileIsTriedSevenTimesOverAboutOnePointSixSeconds) {
  tavlin::testing::TempDir dir;
  tavlin::testing::write_file(dir / "held.txt", "x");
  for (int error : {EBUSY, ENOTEMPTY}) {
    CountingSteps busy(error);
    busy.remove(dir / "held.txt");
    EXPECT_EQ(busy.unlinks, 7);
    EXPECT_EQ(busy.waits, std::vector<int>({25, 50, 100, 200, 400, 800}));
  }
  CountingSteps refused(EACCES);
  refused.remove(dir / "held.txt");
  EXPECT_EQ(refused.unlinks, 1) << "any other failure stops at once";
}

// Tested separately because on Linux deleting a file depends on its folder's permissions, so a
// read-only file could be removed without this step.
TEST(ClearFileAttributes, GivesTheOwnerWriteBack) {
  tavlin::testing::TempDir dir;
  tavlin::testing::write_file(dir / "f", "x");
  fs::permissions(dir / "f", fs::perms::owner_read);
  clear_attributes(dir / "f");
  EXPECT_NE(fs::status(dir / "f").permissions() & fs::perms::owner_write, fs::perms::none);
}

}  // namespace
}  // namespace tavlin::app
