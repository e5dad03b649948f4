/*
 * Builds a small tree with a folder link and a file link in it, then walks it and compares the set
 * of relative paths with the expected one. The helper takes the step function as a parameter, so
 * the plain walk and the link-dropping walk share one loop and one depth check. The swap test
 * drives the walker by hand, because it has to change the tree between two steps.
 */
#include "base/folder_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "testing/temp_dir.h"

namespace tavlin {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::TempDir;
using tavlin::testing::write_file;

// Relative paths (the root as ".") of every entry the step function returns, until the end.
template <class Step>
std::set<std::string> walk_all(const fs::path& root, Step step, const std::set<std::string>& unentered = {}) {
  FolderWalker walker(root);
  std::set<std::string> seen;
  while (true) {
    WalkStep s = step(walker);
    if (std::holds_alternative<WalkEnd>(s)) return seen;
    auto* entry = std::get_if<WalkEntry>(&s);
    // Walk errors are passed over here, so a test sees them only as paths missing from the set.
    if (!entry) continue;
    std::string rel = entry->depth == 0 ? "." : entry->path.lexically_relative(root).string();
    // Depth is one more than the slashes in the relative path: "sub/b.txt" has one, so 2.
    EXPECT_EQ(entry->depth, entry->depth == 0 ? 0 : static_cast<std::size_t>(std::count(rel.begin(), rel.end(), '/') + 1));
    // Must come before the next step, which is when the pending folder would be entered.
    if (unentered.count(rel)) walker.skip_entering();
    seen.insert(rel);
  }
}

class FolderWalkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(root / "a.txt", "a");
    write_file(root / "sub" / "b.txt", "b");
    write_file(root / "sub" / "inner" / "c.txt", "c");
    write_file(temp / "outside" / "o.txt", "o");
    // Following this link would add "sub/link/o.txt" to the set.
    fs::create_directory_symlink(temp / "outside", root / "sub" / "link");
    fs::create_symlink(root / "a.txt", root / "a-link");
  }
  TempDir temp;
  // Initialised from temp, so it must stay declared after it.
  fs::path root = temp / "root";
};

TEST_F(FolderWalkTest, WalksEverythingWithoutFollowingLinks) {
  auto plain = [](FolderWalker& w) { return w.next(); };
  EXPECT_EQ(walk_all(root, plain),
            (std::set<std::string>{".", "a.txt", "a-link", "sub", "sub/b.txt", "sub/inner", "sub/inner/c.txt", "sub/link"}));
}

TEST_F(FolderWalkTest, DropsLinksBelowTheRootAndLeavesFoldersUnentered) {
  EXPECT_EQ(walk_all(root, next_entry_without_reparse, {"sub/inner"}),
            (std::set<std::string>{".", "a.txt", "sub", "sub/b.txt", "sub/inner"}));
}

TEST_F(FolderWalkTest, AFolderSwappedForALinkAfterItWasListedIsNotEntered) {
  FolderWalker walker(root);
  std::set<std::string> seen;
  bool refused = false;
  for (WalkStep step = walker.next(); !std::holds_alternative<WalkEnd>(step); step = walker.next()) {
    if (const auto* error = std::get_if<WalkError>(&step)) {
      refused = refused || error->path == root / "sub";
      continue;
    }
    const auto& entry = std::get<WalkEntry>(step);
    seen.insert(entry.path.filename().string());
    if (entry.path == root / "sub") {
      // The real folder moves away to free its name for the link, after the walker returned it but
      // before it is entered.
      fs::rename(root / "sub", temp / "sub-moved");
      fs::create_directory_symlink(temp / "outside", root / "sub");
    }
  }
  EXPECT_TRUE(refused);
  EXPECT_FALSE(seen.contains("o.txt"));
}

TEST_F(FolderWalkTest, ARootThatIsAFileOrMissing) {
  auto plain = [](FolderWalker& w) { return w.next(); };
  // A file as root is a single entry of depth 0.
  EXPECT_EQ(walk_all(root / "a.txt", plain), std::set<std::string>{"."});
  FolderWalker missing(temp / "nowhere");
  auto first = missing.next();
  ASSERT_TRUE(std::holds_alternative<WalkEntry>(first));
  // A missing root is still returned as an entry, with its status unknown, and not as a walk
  // error.
  EXPECT_FALSE(std::get<WalkEntry>(first).status_known);
  EXPECT_TRUE(std::holds_alternative<WalkEnd>(missing.next()));
}

}  // namespace
}  // namespace tavlin
