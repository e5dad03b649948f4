/*
 * Checks the key moves as a table of cases and the folder list against real files in a temporary
 * folder. The list tests look at `lines` and `file` separately, because an empty result may or may
 * not name a file to remove.
 */
#include "core/index/explorer_files.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

TEST(ExplorerFiles, ViewLinksFile) {
  EXPECT_EQ(view_links_file("/data/app"), std::filesystem::path("/data/app/view-links.json"));
}

TEST(ExplorerFiles, RerootKey) {
  struct Case {
    std::string key, from, to;
    std::optional<std::string> want;
  };
  // The cases cover the root itself, a key below it, a sibling sharing its prefix, a parent of the
  // root and empty arguments. An empty target is allowed: "c:/t/a/x" loses its root and becomes
  // "/x".
  const Case cases[] = {
      {"c:/t/a", "c:/t/a", "c:/link//", "c:/link"},
      {"c:/t/a/b/c.txt", "c:/t/a", "c:/link", "c:/link/b/c.txt"},
      {"c:/t/ab", "c:/t/a", "c:/link", std::nullopt},
      {"c:/t", "c:/t/a", "c:/link", std::nullopt},
      {"c:/t/a", "", "c:/link", std::nullopt},
      {"", "c:/t/a", "c:/link", std::nullopt},
      {"c:/t/a/x", "c:/t/a", "", "/x"},
  };
  for (const auto& c : cases) EXPECT_EQ(reroot_key(c.key, c.from, c.to), c.want) << c.key << " " << c.from;
}

TEST(ExplorerFiles, ReadsTheFolderListAndLeavesTheFile) {
  testing::TempDir dir;
  const auto list_file = dir / "explorer-snap-folders.txt";
  // Mixes both line endings, a blank line, a line with only a tab and a last line without a
  // newline; three folders must remain.
  testing::write_file(list_file, "  /home/a \r\n\n\t\n/home/b\r\n/home/c");
  auto list = read_folder_list_file(dir / "local-index.sqlite3");
  EXPECT_EQ(list.lines, (std::vector<std::string>{"/home/a", "/home/b", "/home/c"}));
  ASSERT_TRUE(list.file);
  EXPECT_TRUE(std::filesystem::exists(list_file));
  remove_folder_list_file(list);
  EXPECT_FALSE(std::filesystem::exists(list_file));
  remove_folder_list_file(list);  // already gone: ignored
}

TEST(ExplorerFiles, FolderListThatCannotBeReadIsEmpty) {
  testing::TempDir dir;
  EXPECT_TRUE(read_folder_list_file(dir / "local-index.sqlite3").lines.empty());
  // A bare file name has no parent path, so no folder is searched, not even the current one.
  EXPECT_FALSE(read_folder_list_file("local-index.sqlite3").file);

  testing::write_file(dir / "explorer-snap-folders.txt", "");
  auto empty = read_folder_list_file(dir / "local-index.sqlite3");
  EXPECT_TRUE(empty.lines.empty());
  EXPECT_FALSE(empty.file);  // an empty list file stays in place

  // The first line is valid by itself, yet it must not be answered when a later one is broken.
  testing::write_file(dir / "explorer-snap-folders.txt", "/a\n\xff\xfe\n");
  auto invalid = read_folder_list_file(dir / "local-index.sqlite3");
  EXPECT_TRUE(invalid.lines.empty());
  EXPECT_FALSE(invalid.file);

  testing::write_file(dir / "explorer-snap-folders.txt", "\n \n");
  auto blank = read_folder_list_file(dir / "local-index.sqlite3");
  EXPECT_TRUE(blank.lines.empty());
  EXPECT_TRUE(blank.file);  // not empty, so it is consumed
}

}  // namespace
}  // namespace tavlin::index
