/*
 * Checks which paths sync_relative_path names and which it refuses. The table compares spellings
 * of paths under /nowhere, so it needs no files; the other tests build real links in a temporary
 * folder, because the check for links asks the file system.
 */
#include "core/sync/sync_paths.h"

#include <gtest/gtest.h>

#include "testing/temp_dir.h"

namespace tavlin::sync {
namespace {

using testing::TempDir;
using testing::write_file;

TEST(SyncRelativePath, Table) {
  using R = std::optional<std::string>;
  // Tavlin2 is refused because whole components are compared, not the start of the string. The
  // split literals keep "b" and "B" from being read as part of the hex escape before them.
  const struct {
    const char* root;
    const char* path;
    R rel;
  } cases[] = {
      {"/nowhere/me/Tavlin", "/nowhere/me/Tavlin/Docs/plan.txt", "Docs/plan.txt"},
      {"/nowhere/me/Tavlin", "/nowhere/ME/tavlin/Docs/plan.txt", "Docs/plan.txt"},
      {"/nowhere/me/Tavlin", "/nowhere/me/Tavlin/DOCS/Plan.TXT", "DOCS/Plan.TXT"},
      {"/nowhere/\xc3\x9c" "ber", "/nowhere/\xc3\xbc" "BER/a", "a"},
      {"/nowhere/me/Tavlin/", "/nowhere/me/Tavlin/a.txt", "a.txt"},
      {"/nowhere/me/./Tavlin", "/nowhere/me/Tavlin/./x/./y", "x/y"},
      {"/nowhere/me/Tavlin", "/nowhere/me/Tavlin", std::nullopt},
      {"/nowhere/me/Tavlin", "/nowhere/me/Tavlin/", std::nullopt},
      {"/nowhere/me/Tavlin", "/nowhere/me", std::nullopt},
      {"/nowhere/me/Tavlin", "/nowhere/me/Tavlin2/a.txt", std::nullopt},
      {"/nowhere/me/Tavlin", "/nowhere/other/Tavlin/a.txt", std::nullopt},
      {"/nowhere/me/Tavlin", "/nowhere/me/Tavlin/a/../b.txt", std::nullopt},
      {"/nowhere/me/Tavlin", "nowhere/me/Tavlin/a.txt", std::nullopt},
      {"/nowhere/me/Tavlin", "/nowhere/me/Tavlin/bad\xff.txt", std::nullopt},
      {"/nowhere/me/../me/Tavlin", "/nowhere/me/../me/Tavlin/a", "a"},
      {"/", "/a/b", "a/b"},
  };
  for (const auto& c : cases) EXPECT_EQ(sync_relative_path(c.root, c.path), c.rel) << c.root << " | " << c.path;
}

TEST(SyncRelativePath, LinksBelowTheFolderAreNotFollowed) {
  TempDir dir;
  const auto root = dir / "Tavlin";
  write_file(root / "Docs" / "plan.txt", "x");
  write_file(dir / "elsewhere" / "secret.txt", "x");
  std::filesystem::create_directory_symlink(dir / "elsewhere", root / "Linked");
  // Refused below although it leads to a file inside the folder: where a link points is not looked
  // at.
  std::filesystem::create_symlink(root / "Docs" / "plan.txt", root / "Docs" / "alias.txt");

  EXPECT_EQ(sync_relative_path(root, root / "Docs" / "plan.txt"), "Docs/plan.txt");
  EXPECT_EQ(sync_relative_path(root, root / "Linked"), std::nullopt);
  // The walk stops at Linked, before it reaches secret.txt.
  EXPECT_EQ(sync_relative_path(root, root / "Linked" / "secret.txt"), std::nullopt);
  EXPECT_EQ(sync_relative_path(root, root / "Docs" / "alias.txt"), std::nullopt);
  // Neither "new" nor "later.txt" exists yet, so neither can be a link.
  EXPECT_EQ(sync_relative_path(root, root / "Docs" / "new" / "later.txt"), "Docs/new/later.txt");
}

TEST(SyncRelativePath, ALinkedRootIsTheFoldersOwnBusiness) {
  TempDir dir;
  write_file(dir / "real" / "a.txt", "x");
  std::filesystem::create_directory_symlink(dir / "real", dir / "Tavlin");
  // The walk begins below the root, so the root itself is never checked for being a link.
  EXPECT_EQ(sync_relative_path(dir / "Tavlin", dir / "Tavlin" / "a.txt"), "a.txt");
}

}  // namespace
}  // namespace tavlin::sync
