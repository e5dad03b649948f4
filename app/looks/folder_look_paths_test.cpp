/*
 * Checks the paths, the built-in icon's layout and the replacing write, the last against real
 * files in temporary folders.
 */
#include "app/looks/folder_look_paths.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

TEST(FolderLookPathsTest, TheIconLiesBesideTheSavedLooks) {
  const auto paths = folder_look_paths("/data");
  EXPECT_EQ(paths.icons_dir, fs::path("/data/folder-icons"));
  EXPECT_EQ(paths.icon_file, fs::path("/data/orvik-folder.ico"));
}

TEST(FolderLookPathsTest, TheBuiltInIconIsASixImageIcoFile) {
  const auto icon = builtin_folder_icon();
  ASSERT_EQ(icon.size(), 5503u);
  EXPECT_EQ(icon[0], 0);
  EXPECT_EQ(icon[2], 1);  // an icon, not a cursor
  EXPECT_EQ(icon[4], 6);  // six images
  // Each image is a PNG at the offset its directory entry gives.
  for (std::size_t i = 0; i < 6; ++i) {
    // An ICO file has a 6-byte header and then 16-byte entries, each with its image offset in
    // bytes 12 to 15, lowest byte first. For i = 2 the entry starts at 38 and the offset is read
    // from bytes 50 to 53.
    const std::size_t entry = 6 + 16 * i;
    const std::uint32_t offset = icon[entry + 12] | (icon[entry + 13] << 8) | (icon[entry + 14] << 16) |
                                 (static_cast<std::uint32_t>(icon[entry + 15]) << 24);
    // Keeps the three signature reads below inside the icon's bytes.
    ASSERT_LT(offset + 8, icon.size());
    EXPECT_EQ(icon[offset + 1], 'P');
    EXPECT_EQ(icon[offset + 2], 'N');
    EXPECT_EQ(icon[offset + 3], 'G');
  }
}

struct timespec modified_at(const fs::path& file) {
  struct stat meta {};
  ::stat(file.c_str(), &meta);
  return meta.st_mtim;
}

TEST(FolderLookPathsTest, EnsureWritesTheIconOnceAndReplacesOtherBytes) {
  tavlin::testing::TempDir temp;
  const auto paths = folder_look_paths(temp / "data");
  ASSERT_TRUE(ensure_folder_icon_file(paths));
  const auto icon = builtin_folder_icon();
  EXPECT_EQ(read_file(paths.icon_file), std::string(icon.begin(), icon.end()));

  const auto first = modified_at(paths.icon_file);
  // Gives a second write time to show up as a later modification time; equal times then mean that
  // nothing was written.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(ensure_folder_icon_file(paths));
  const auto second = modified_at(paths.icon_file);
  EXPECT_EQ(first.tv_sec, second.tv_sec);
  EXPECT_EQ(first.tv_nsec, second.tv_nsec);

  write_file(paths.icon_file, "other bytes");
  ASSERT_TRUE(ensure_folder_icon_file(paths));
  EXPECT_EQ(read_file(paths.icon_file).size(), 5503u);
}

TEST(FolderLookPathsTest, AReplacingWriteKeepsTheModeAndLeavesNoTemporaryFile) {
  tavlin::testing::TempDir temp;
  const fs::path file = temp / "desktop.ini";
  write_file(file, "old");
  // The rename replaces the directory entry and needs no write permission on the old file itself,
  // so a mode of 0444 does not stop the write and must survive it.
  fs::permissions(file, fs::perms(0444));
  const std::string text = "new";
  ASSERT_TRUE(write_look_file(file, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
  EXPECT_EQ(read_file(file), "new");
  EXPECT_EQ(fs::status(file).permissions(), fs::perms(0444));
  // The one entry is desktop.ini itself; a leftover temporary file would make it 2.
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.path()), fs::directory_iterator()), 1);
  EXPECT_FALSE(read_look_file(temp / "missing"));
}

}  // namespace
}  // namespace tavlin::app
