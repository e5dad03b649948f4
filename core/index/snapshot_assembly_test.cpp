/*
 * Checks the assembly of snapshot entries in memory, without a database or a snapshot file.
 * Entries are built from a key, run through the marking and copying, and compared by key order,
 * since copies must follow the originals pair by pair. The writer is replaced by lambdas that
 * record what they are given or fail.
 */
#include "core/index/snapshot_assembly.h"

#include <gtest/gtest.h>

namespace tavlin::index {
namespace {

SnapshotEntry entry(const std::string& key, const std::string& status = "proven") {
  // The fingerprint is made from the key, so a copy still shows which entry it came from after its
  // key has changed.
  return {key, status, "", "sha-" + key, "rec", "2026-01-01", "1", ""};
}

std::vector<std::string> keys(const std::vector<SnapshotEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.key);
  return out;
}

using Keys = std::vector<std::string>;

TEST(SnapshotAssembly, LinkMarksMatchKeysExactly) {
  std::vector<SnapshotEntry> entries = {entry("/w/a.txt"), entry("/w/B.txt"), entry("/w/c.txt")};
  // "/w/b.txt" does not mark "/w/B.txt": the keys are compared as they are, without folding case.
  mark_linked_entries(entries, {"/w/a.txt", "/w/b.txt"});
  EXPECT_EQ(entries[0].link_mark, "Link");
  EXPECT_EQ(entries[1].link_mark, "");
  EXPECT_EQ(entries[2].link_mark, "");
}

TEST(SnapshotAssembly, LinkCopiesRerootEntriesAtOrUnderTheTarget) {
  std::vector<SnapshotEntry> entries = {entry("/data/t"), entry("/data/t/x/y.txt"), entry("/data/tb"),
                                        entry("/other/z.txt", "pending")};
  // "/data/T" is folded and the slash after "second" dropped before matching. "/data/tb" only
  // shares the beginning of the name and is not copied, and the pair with the empty target yields
  // neither a folder nor entries.
  auto lists = add_link_copies(entries, {"/data"},
                               {{"/home/u/Link", "/data/T"}, {"/home/u/second/", "/data/t"}, {"/home/u/e", ""}});
  EXPECT_EQ(lists.folders, (Keys{"/data", "/home/u/link", "/home/u/second"}));
  EXPECT_EQ(keys(lists.entries), (Keys{"/data/t", "/data/t/x/y.txt", "/data/tb", "/other/z.txt", "/home/u/link",
                                       "/home/u/link/x/y.txt", "/home/u/second", "/home/u/second/x/y.txt"}));
  // A copy keeps the seven other texts.
  SnapshotEntry want = entries[1];
  want.key = "/home/u/link/x/y.txt";
  EXPECT_EQ(lists.entries[5], want);
}

TEST(SnapshotAssembly, CopiesAreNotCopiedAgain) {
  // The second pair points at the first pair's link. "/c" still becomes a folder, but "/b/f" is
  // itself a copy, so no "/c/f" appears.
  auto lists = add_link_copies({entry("/a/f")}, {}, {{"/b", "/a"}, {"/c", "/b"}});
  EXPECT_EQ(keys(lists.entries), (Keys{"/a/f", "/b/f"}));
  EXPECT_EQ(lists.folders, (Keys{"/b", "/c"}));
}

TEST(SnapshotAssembly, PublishHandsTheAssembledRowsToTheWriter) {
  struct Captured {
    std::filesystem::path index_file;
    std::vector<SnapshotEntry> entries;
    std::vector<std::string> folders;
    bool explorer_on = false;
    int calls = 0;
  } captured;
  SnapshotWriter writer = [&](const std::filesystem::path& index_file, const std::vector<SnapshotEntry>& entries,
                              const std::vector<std::string>& folders,
                              bool explorer_on) -> std::expected<void, std::string> {
    // The old count is read before the whole struct is replaced, so the number of calls survives
    // the assignment.
    captured = {index_file, entries, folders, explorer_on, captured.calls + 1};
    return {};
  };
  std::vector<SnapshotEntry> entries = {entry("/t/a")};
  mark_linked_entries(entries, {"/t/a"});
  auto result = publish_snapshot_rows("/data/local-index.sqlite3", entries, {"/t"}, {{"/l", "/t"}}, false, writer);
  ASSERT_TRUE(result);
  EXPECT_EQ(captured.calls, 1);
  EXPECT_EQ(captured.index_file, std::filesystem::path("/data/local-index.sqlite3"));
  EXPECT_EQ(keys(captured.entries), (Keys{"/t/a", "/l/a"}));
  // The mark was set on "/t/a" before publishing and came along with the copy.
  EXPECT_EQ(captured.entries[1].link_mark, "Link");
  EXPECT_EQ(captured.folders, (Keys{"/t", "/l"}));
  EXPECT_FALSE(captured.explorer_on);

  SnapshotWriter failing = [](const auto&, const auto&, const auto&, bool) -> std::expected<void, std::string> {
    return std::unexpected(std::string("index path has no directory"));
  };
  // The writer's error must come back unchanged, even with nothing to assemble.
  auto refused = publish_snapshot_rows("local-index.sqlite3", {}, {}, {}, true, failing);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "index path has no directory");
}

}  // namespace
}  // namespace tavlin::index
