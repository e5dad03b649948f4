/*
 * Checks the lookup on a small sorted list, after a move, with hints that are right, wrong or past
 * the end.
 */
#include "core/sync/entry_stamps.h"

#include <gtest/gtest.h>

#include <string>

namespace tavlin::sync {
namespace {

// Found wherever the search starts, and never by a neighbour that shares a beginning.
TEST(EntryStamps, FindsARelWhereverTheSearchStarts) {
  EntryStamps stamps;
  // Byte order puts space before '-', '-' before '/' and '/' before letters, so "a/b" precedes
  // "ab".
  const char* const rels[] = {"a", "a b", "a-b", "a/b", "ab", "b"};
  for (std::size_t i = 0; i < std::size(rels); ++i) stamps.add(rels[i], "id-" + std::to_string(i), i, -1);
  stamps.finish();
  EntryStamps moved = std::move(stamps);
  ASSERT_EQ(moved.all().size(), std::size(rels));
  for (std::size_t i = 0; i < std::size(rels); ++i) {
    EXPECT_EQ(moved.all()[i].rel, rels[i]);
    EXPECT_EQ(moved.all()[i].entity_id, "id-" + std::to_string(i));
    // For "b", i is 5: near 6 and 9 are out of range and fall to the search.
    for (std::size_t near : {std::size_t{0}, i, i + 1, std::size(rels) + 3}) EXPECT_EQ(moved.find(rels[i], near), i);
  }
  for (const char* absent : {"", "a/", "a/b/c", "B", "c"}) EXPECT_EQ(moved.find(absent, 3), std::nullopt) << absent;
  EXPECT_EQ(EntryStamps().find("a"), std::nullopt);
}

}  // namespace
}  // namespace tavlin::sync
