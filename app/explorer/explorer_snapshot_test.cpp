#include "app/explorer/explorer_snapshot.h"

#include <gtest/gtest.h>

#include "core/index/path_keys.h"
#include "core/index/snapshot_assembly.h"
#include "testing/temp_dir.h"
#include "windows-shell/explorer-snap/snapshot_reader.h"

namespace tavlin::app {
namespace {

// What the index publishes is what an extension finds under the key it computes from Explorer's path.
TEST(ExplorerSnapshot, ThePublishedRowsAreFoundByTheExtensionsReader) {
  testing::TempDir temp;
  auto index_file = temp / "data" / "local-index.sqlite3";
  std::string key = index::path_key("C:\\Users\\Ann\\\xC3\x84pfel.txt");
  std::vector<index::SnapshotEntry> rows{{key, "proven", "Laptop", std::string(64, 'a'), "r1", "2024-03-05", "3", ""}};
  ASSERT_TRUE(index::publish_snapshot_rows(index_file, rows, {index::path_key("C:\\Users\\Ann")}, {}, true,
                                           explorer_snapshot_writer()));
  auto found = shell::lookup_snapshot_entry(index_file.string(), "c:/users/ann/\xC3\xA4pfel.txt", true, true);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->status, "proven");
  EXPECT_EQ(found->version_count, "3");
  EXPECT_TRUE(shell::snapshot_covers_folder(index_file.string(), "c:/users/ann"));
}

}  // namespace
}  // namespace tavlin::app
