/*
 * Runs the folder walks and presence checks against real files in a temporary directory. Each test
 * builds its own small tree, calls the functions on it and compares relative paths or what is left
 * on disk. The cases centre on what a walk must not do: follow links, lose the path order, or take
 * a path it could not look at for a deleted one.
 */
#include "core/sync/local_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/text.h"
#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using ::testing::ElementsAre;
using testing::TempDir;
using testing::write_file;

// As plain bytes "a-b.txt" would come before "a/z.txt", since "-" sorts below "/". In path order
// the folder a comes first, because names are compared whole and "a" is a prefix of "a-b.txt".
TEST(LocalTree, ListsFilesInPathOrderWithoutFollowingLinks) {
  TempDir dir;
  const auto root = dir / "Tavlin";
  write_file(root / "b.txt", "bb");
  write_file(root / "a-b.txt", "x");
  write_file(root / "a" / "z.txt", "zzz");
  write_file(dir / "outside" / "o.txt", "o");
  std::filesystem::create_directory_symlink(dir / "outside", root / "link");
  std::filesystem::create_symlink(root / "b.txt", root / "b-link.txt");

  std::vector<std::string> rels;
  for (const auto& file : list_local_files(root)) {
    rels.emplace_back(file.rel().value_or("?"));
    EXPECT_TRUE(file.has_meta);
  }
  // Neither the link to a folder nor the link to a file shows up, and nothing from outside the
  // root does.
  EXPECT_THAT(rels, ElementsAre("a/z.txt", "a-b.txt", "b.txt"));
  EXPECT_EQ(list_local_files(root)[0].size, 3u);
}

// Files and folders side by side whose names differ only after a character that sorts before or
// after the separator, nested, with names that are not valid UTF-8: the listing keeps the order of
// std::filesystem::path, name by name.
TEST(LocalTree, NestedListingsKeepPathOrder) {
  TempDir dir;
  const auto root = dir / "Tavlin";
  // "!", space, "-" and "." sort before "/" and "0" after it, so sorting whole paths as text would
  // give another order than sorting name by name.
  const char* const rels[] = {"a/b!",      "a/b-c/d",   "a/b c",    "a/b/c/d/e", "a/b/c.txt", "a-b",
                              "a b/x",     "a b/a/y",   "a0",       "a./z",      "a!",        "\xff/\x01",
                              "\xc3\xa9",  "A/B",       "ab/a b",   "ab/a-b",    "ab/a/b",    "\x01",
                              "z/\xff",    "z/a\xff/b"};
  for (const char* rel : rels) write_file(root / rel, "x");
  std::vector<std::filesystem::path> expected;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) expected.push_back(entry.path());
  }
  // Comparing std::filesystem::path goes element by element, which makes this an independent
  // statement of the expected order.
  std::sort(expected.begin(), expected.end());

  std::vector<std::filesystem::path> listed;
  for (const auto& file : list_local_files(root)) {
    listed.emplace_back(file.path);
    const std::string rel = std::filesystem::path(file.path).lexically_relative(root).string();
    // One bad name anywhere on the way takes the relative path from the file: z/a\xff/b has none
    // although b itself is valid. The file is still listed.
    if (is_valid_utf8(rel)) EXPECT_EQ(file.rel(), rel);
    else EXPECT_EQ(file.rel(), std::nullopt) << rel;
  }
  EXPECT_EQ(listed, expected);
}

TEST(LocalTree, EmptyFoldersCountOnlyRealContent) {
  TempDir dir;
  const auto root = dir / "Tavlin";
  std::filesystem::create_directories(root / "Empty");
  std::filesystem::create_directories(root / "Parent" / "Child");
  write_file(root / "Clutter" / "Thumbs.db", "x");
  write_file(root / "Full" / "a.txt", "x");
  std::filesystem::create_directories(root / "Skipped" / "node_modules" / "pkg");
  std::filesystem::create_directories(root / "OnlyLink");
  std::filesystem::create_directory_symlink(root / "Full", root / "OnlyLink" / "l");
  // Clutter holds just an ignored file name, Skipped just a folder that is not entered, and
  // OnlyLink just a link, so they count as empty. Parent is not listed because Child is content,
  // even though Child is empty.
  EXPECT_THAT(empty_folder_rels(root), ElementsAre("Clutter", "Empty", "OnlyLink", "Parent/Child", "Skipped"));
}

TEST(LocalTree, LeftoverDownloadPiecesAreRemovedEverywhere) {
  TempDir dir;
  const auto root = dir / "Tavlin";
  write_file(root / ".a.txt.12345678.kzsync.part", "x");
  write_file(root / "deep" / "er" / ".b.kzsync.part", "x");
  // Ends in ".part" but not in the full suffix, so it has to survive.
  write_file(root / "deep" / "keep.part", "x");
  remove_leftover_parts(root);
  EXPECT_FALSE(std::filesystem::exists(root / ".a.txt.12345678.kzsync.part"));
  EXPECT_FALSE(std::filesystem::exists(root / "deep" / "er" / ".b.kzsync.part"));
  EXPECT_TRUE(std::filesystem::exists(root / "deep" / "keep.part"));
}

TEST(LocalTree, OnlyNoSuchFileCountsAsGone) {
  TempDir dir;
  write_file(dir / "file", "x");
  // The link points to itself, so looking up a path below it fails with ELOOP, which is neither
  // ENOENT nor ENOTDIR and therefore gives Unknown.
  std::filesystem::create_directory_symlink("loop", dir / "loop");
  EXPECT_EQ(local_presence(dir / "file"), Presence::Exists);
  EXPECT_EQ(local_presence(dir / "missing"), Presence::Gone);
  EXPECT_EQ(local_presence(dir / "file" / "under"), Presence::Gone);
  EXPECT_EQ(local_presence(dir / "loop" / "x"), Presence::Unknown);
}

TEST(LocalTree, AnEarlierListingCanOnlyPutOffADeletion) {
  TempDir dir;
  const auto root = dir / "Tavlin";
  write_file(root / "listed.txt", "x");
  write_file(root / "a" / "b.txt", "x");
  write_file(root / ".c.kzsync.part", "x");
  // The index is taken here, before the tree changes below, and the checks depend on that order.
  const PresenceIndex listed = remove_leftover_parts(root);
  std::filesystem::remove(root / "listed.txt");
  write_file(root / "later.txt", "x");
  // Deleted since, but the listing saw it and answers without a new look at the disk.
  EXPECT_EQ(listed.of("listed.txt"), Presence::Exists);
  EXPECT_EQ(listed.of("a/b.txt"), Presence::Exists);
  // Not in the listing, so the disk is asked and the new file is found.
  EXPECT_EQ(listed.of("later.txt"), Presence::Exists);
  EXPECT_EQ(listed.of("never.txt"), Presence::Gone);
  // The walk deleted this piece instead of recording it, so the look at the disk finds nothing.
  EXPECT_EQ(listed.of(".c.kzsync.part"), Presence::Gone);
  // A fresh index no longer holds the name, and the deletion shows.
  EXPECT_EQ(PresenceIndex(root).of("listed.txt"), Presence::Gone);
}

TEST(LocalTree, RelativePathsSplitAndJoin) {
  EXPECT_TRUE(split_rel("").empty());
  EXPECT_THAT(split_rel("a/b/c.txt"), ElementsAre("a", "b", "c.txt"));
  EXPECT_EQ(local_path_of("/r", "a/b"), std::filesystem::path("/r/a/b"));
  // The empty rel has no segments, so the root comes back without a trailing separator.
  EXPECT_EQ(local_path_of("/r", ""), std::filesystem::path("/r"));
}

}  // namespace
}  // namespace tavlin::sync
