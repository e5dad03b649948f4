#include "core/sync/rel_set.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlin::sync {
namespace {

// Enough paths to grow the table several times from its first size, each found with its number.
TEST(RelSet, FindsEveryPathAddedWithItsNumberAndNothingElse) {
  RelSet set;
  constexpr std::size_t kPaths = 5000;
  for (std::size_t i = 0; i < kPaths; ++i) {
    const std::string folder = "Folder " + std::to_string(i % 7);
    EXPECT_TRUE(set.add_in(folder, "file-" + std::to_string(i)));
  }
  ASSERT_EQ(set.size(), kPaths);
  for (std::size_t i = 0; i < kPaths; ++i)
    EXPECT_EQ(set.find("Folder " + std::to_string(i % 7) + "/file-" + std::to_string(i)), i);
  for (const char* absent : {"", "Folder 0", "Folder 0/", "Folder 1/file-0", "folder 0/file-0", "Folder 0/file-0/"})
    EXPECT_EQ(set.find(absent), std::nullopt) << absent;
}

TEST(RelSet, APathAddedAgainKeepsItsFirstNumber) {
  RelSet set;
  set.reserve(4, 16);
  EXPECT_TRUE(set.add("a"));
  EXPECT_TRUE(set.add_in("", "b"));
  EXPECT_FALSE(set.add_in("", "a"));
  EXPECT_TRUE(set.add("a/b"));
  EXPECT_FALSE(set.add_in("a", "b"));
  EXPECT_TRUE(set.add(""));
  EXPECT_EQ(set.size(), 4u);
  EXPECT_EQ(set.find("a"), 0u);
  EXPECT_EQ(set.find("b"), 1u);
  EXPECT_EQ(set.find("a/b"), 2u);
  EXPECT_EQ(set.find(""), 3u);
  EXPECT_EQ(RelSet().find(""), std::nullopt);
}

}  // namespace
}  // namespace tavlin::sync
