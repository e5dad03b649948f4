/*
 * Checks that the set finds exactly the paths added, through several growths and through both ways
 * of adding.
 */
#include "core/sync/rel_set.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlin::sync {
namespace {

// Enough paths to grow the table several times from its first size.
TEST(RelSet, FindsEveryPathAddedAndNothingElse) {
  RelSet set;
  constexpr std::size_t kPaths = 5000;
  for (std::size_t i = 0; i < kPaths; ++i) {
    const std::string folder = "Folder " + std::to_string(i % 7);
    EXPECT_TRUE(set.add_in(folder, "file-" + std::to_string(i)));
  }
  ASSERT_EQ(set.size(), kPaths);
  for (std::size_t i = 0; i < kPaths; ++i)
    EXPECT_TRUE(set.contains("Folder " + std::to_string(i % 7) + "/file-" + std::to_string(i))) << i;
  // Near misses: a bare folder, a trailing slash, another letter case, and file-0 in Folder 1
  // although 0 % 7 puts it in Folder 0.
  for (const char* absent : {"", "Folder 0", "Folder 0/", "Folder 1/file-0", "folder 0/file-0", "Folder 0/file-0/"})
    EXPECT_FALSE(set.contains(absent)) << absent;
}

TEST(RelSet, APathAddedAgainIsKeptOnce) {
  RelSet set;
  EXPECT_TRUE(set.add("a"));
  EXPECT_TRUE(set.add_in("", "b"));
  EXPECT_FALSE(set.add_in("", "a"));
  EXPECT_TRUE(set.add("a/b"));
  EXPECT_FALSE(set.add_in("a", "b"));
  EXPECT_FALSE(set.contains(""));
  // The empty path is an ordinary member once added: its text has no length, but its slot holds a
  // nonzero number.
  EXPECT_TRUE(set.add(""));
  EXPECT_EQ(set.size(), 4u);
  for (const char* rel : {"a", "b", "a/b", ""}) EXPECT_TRUE(set.contains(rel)) << rel;
  EXPECT_FALSE(RelSet().contains(""));
}

}  // namespace
}  // namespace tavlin::sync
