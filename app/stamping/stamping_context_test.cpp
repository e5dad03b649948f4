/*
 * Checks the order and labels of the folder list, and the shape of the failure reply when there is
 * nothing to list.
 */
#include "app/stamping/stamping_context.h"

#include <gtest/gtest.h>

#include "app/stamping/stamping_steps.h"
#include "app/testing/watch_index_test.h"
#include "core/index/prefs.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;

class LabelledFoldersTest : public testing::WatchIndexTest {};

TEST_F(LabelledFoldersTest, TavlinFolderThenWatchedFoldersThenOrvikFoldersByTheirNamesOnDisk) {
  // The folder must exist on disk, since its capitals can only come from there: the index keeps
  // the key in lower case.
  fs::create_directories(dir_ / "Plans" / "Site B");
  {
    // The block ends the lock before labelled_folders takes it again on the same thread.
    auto db = state_->index.lock();
    ASSERT_TRUE(index::pref_set(*db, "sync_folder", (dir_ / "My Tavlin").string()));
    ASSERT_TRUE(index::add_watched_folder(*db, dir_ / "w1", "Work", "k1"));
    ASSERT_TRUE(index::add_watched_folder(*db, dir_ / "w2", "Home", "k2"));
    ASSERT_TRUE(index::add_orvik_folder(*db, dir_ / "Plans" / "Site B"));
  }
  const auto folders = labelled_folders(*state_->index.lock());
  ASSERT_EQ(folders.size(), 4u);
  EXPECT_EQ(folders[0].label, "My Tavlin");
  EXPECT_EQ(folders[1].label, "Work");
  EXPECT_EQ(folders[2].label, "Home");
  EXPECT_EQ(folders[3].label, "Site B");
  EXPECT_EQ(folders[3].path, dir_ / "Plans" / "Site B");
}

TEST_F(LabelledFoldersTest, TheFailureCommandAnswersAList) {
  tavlin::testing::write_file(state_->data_folder / "sync-failures.json", "[]");
  // With no rows the reply must be an empty array; a JSON null would compare unequal.
  EXPECT_EQ(sync_failures_reply(*state_), nlohmann::json::array());
}

}  // namespace
}  // namespace tavlin::app
