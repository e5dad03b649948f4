/*
 * Checks in a temporary folder that a successful replacement leaves only the new content and that
 * a failed one leaves the target as it was.
 */
#include "base/atomic_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "testing/temp_dir.h"

namespace tavlin {
namespace {

std::string read_all(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(AtomicReplace, ReplacesTheFileAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  const auto file = dir / "state.json";
  ASSERT_TRUE(atomic_replace(file, "old"));
  // The second call meets an existing target, so this covers replacing as well as creating.
  ASSERT_TRUE(atomic_replace(file, "new, longer"));
  EXPECT_EQ(read_all(file), "new, longer");
  EXPECT_FALSE(std::filesystem::exists(dir / "state.json.tmp"));
}

TEST(AtomicReplace, AFailedRenameKeepsTheOldFileAndRemovesItsTemporaryFile) {
  testing::TempDir dir;
  std::filesystem::create_directories(dir / "taken" / "inside");  // a folder holding something cannot be renamed over
  // The temporary file is written in full here and only the rename fails, which exercises the
  // clean-up after that step.
  EXPECT_FALSE(atomic_replace(dir / "taken", "bytes"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "taken" / "inside"));
  EXPECT_FALSE(std::filesystem::exists(dir / "taken.tmp"));
}

}  // namespace
}  // namespace tavlin
