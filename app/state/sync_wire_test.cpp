/*
 * Checks the sync wiring through the fixture's index: the tests write preferences with set() or
 * add Orvik Folder rows, then read the outcome back. HOME is pinned for the fixture's life, so the
 * default folder does not depend on the machine. The retirement test relies on its order, since
 * each stage starts from the rows and the note left by the one before.
 */
#include "app/state/sync_wire.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/index/folder_tables.h"
#include "core/index/prefs.h"
#include "testing/index_rows.h"
#include "testing/scoped_env.h"

namespace tavlin::app {
namespace {

class SyncWire : public tavlin::testing::IndexTest {
 protected:
  void set(std::string_view key, std::string_view value) { ASSERT_TRUE(index::pref_set(db_, key, value)); }
  tavlin::testing::ScopedEnv home_{"HOME", std::string("/home/ana")};
};

TEST_F(SyncWire, TheFolderIsThePreferenceUnchangedUnlessItIsBlank) {
  EXPECT_EQ(read_sync_folder(db_), "/home/ana/Tavlin");
  set("sync_folder", " \t ");
  EXPECT_EQ(read_sync_folder(db_), "/home/ana/Tavlin");
  set("sync_folder", " /data/Work ");
  EXPECT_EQ(read_sync_folder(db_), " /data/Work ") << "used with its blanks";
  // Overrides the fixture's HOME until this test ends; the default is worked out at the call, not
  // kept from an earlier one.
  tavlin::testing::ScopedEnv other_home("HOME", std::string("/home/bo"));
  EXPECT_EQ(default_sync_folder(), "/home/bo/Tavlin") << "the profile folder is the home folder here";
}

TEST_F(SyncWire, SetupIsDoneOnlyForExactlyOne) {
  EXPECT_FALSE(setup_done(db_));
  for (const char* value : {"true", " 1", "yes", "0"}) {
    set("setup_done", value);
    EXPECT_FALSE(setup_done(db_)) << value;
  }
  set("setup_done", "1");
  EXPECT_TRUE(setup_done(db_));
}

TEST_F(SyncWire, OrvikFoldersOutsideTheTavlinFolderRetireOnceSetUp) {
  set("sync_folder", "/home/ana/Tavlin");
  // One folder inside, the folder itself, a sibling that merely shares its leading letters, and
  // one elsewhere: the first two stay, the others go.
  for (const char* folder : {"/home/ana/Tavlin/Old", "/home/ana/Tavlin", "/home/ana/Tavlinette", "/data/Photos"})
    ASSERT_TRUE(index::add_orvik_folder(db_, folder));
  EXPECT_EQ(retire_old_orvik_folders(db_).size(), 4u) << "nothing retires before set-up is done";
  EXPECT_EQ(old_folders_note(db_), std::nullopt);

  set("setup_done", "1");
  auto kept = retire_old_orvik_folders(db_);
  std::ranges::sort(kept);
  // The kept paths come back in lower case, so they are compared in that form.
  EXPECT_EQ(kept, std::vector<std::filesystem::path>({"/home/ana/tavlin", "/home/ana/tavlin/old"}));
  EXPECT_EQ(index::list_orvik_folders(db_)->size(), 2u);
  EXPECT_EQ(old_folders_note(db_), "pending");

  set("old_folders_note", "notified");
  // A fresh folder outside gives the next call something to retire, which puts the stored note to
  // the test.
  ASSERT_TRUE(index::add_orvik_folder(db_, "/data/Music"));
  (void)retire_old_orvik_folders(db_);
  EXPECT_EQ(old_folders_note(db_), "notified") << "a note already shown stays";
  dismiss_old_folders_note(db_);
  EXPECT_EQ(old_folders_note(db_), "dismissed");
}

TEST(NetworkError, TheExactWordsMatter) {
  EXPECT_TRUE(is_network_error("service: network error: connection refused"));
  EXPECT_FALSE(is_network_error("Network Error"));
  EXPECT_FALSE(is_network_error("401 unauthorized"));
}

}  // namespace
}  // namespace tavlin::app
