#include "app/explorer/folder_rename.h"

#include <gtest/gtest.h>

#include "app/looks/folder_looks.h"
#include "app/looks/saved_looks.h"
#include "core/index/folder_tables.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "core/sync/sync_db.h"
#include "testing/index_rows.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::read_file;
using tavlin::testing::write_file;

class FolderRenameTest : public tavlin::testing::IndexTest {
 protected:
  fs::path home() const { return dir_ / "home"; }
  fs::path data() const { return dir_ / "data"; }
  fs::path old_folder() const { return home() / "Orvik Files"; }
  fs::path new_folder() const { return home() / "Tavlin"; }
  fs::path record(const fs::path& folder, const std::string& suffix = "") const {
    fs::path file = sync::sync_db_path(data(), folder);
    file += suffix;
    return file;
  }
  void make_old_folder() {
    write_file(old_folder() / "a.txt", "a");
    for (const char* suffix : {"", "-wal", "-shm"}) write_file(record(old_folder(), suffix), suffix);
    add_file({.path = index::path_key(old_folder() / "a.txt"), .id = "f1"});
  }
  std::string pref(const char* key) { return index::pref_get(db_, key).value_or(std::nullopt).value_or("unset"); }
  FolderRename move() { return move_sync_folder(data(), home(), db_); }
};

TEST_F(FolderRenameTest, TheOldFolderItsRecordAndItsPathsMove) {
  make_old_folder();
  EXPECT_EQ(move().outcome, FolderRenameOutcome::Renamed);
  EXPECT_EQ(read_file(new_folder() / "a.txt"), "a");
  EXPECT_FALSE(fs::exists(old_folder()));
  for (const char* suffix : {"", "-wal", "-shm"}) {
    EXPECT_EQ(read_file(record(new_folder(), suffix)), suffix);
    EXPECT_FALSE(fs::exists(record(old_folder(), suffix)));
  }
  EXPECT_EQ(text("SELECT path FROM files"), index::path_key(new_folder() / "a.txt"));
  EXPECT_EQ(pref("sync_folder"), index::path_text(new_folder()));
  EXPECT_EQ(pref("folder_rename_pending"), "0");
}

TEST_F(FolderRenameTest, AChosenOldFolderWithATrailingSeparatorIsRecognised) {
  make_old_folder();
  ASSERT_TRUE(index::pref_set(db_, "sync_folder", index::path_text(old_folder()) + "\\"));
  EXPECT_EQ(move().outcome, FolderRenameOutcome::Renamed);
  EXPECT_TRUE(fs::exists(new_folder() / "a.txt"));
}

TEST_F(FolderRenameTest, NothingHappensForAnotherFolderOrNoOldFolder) {
  make_old_folder();
  ASSERT_TRUE(index::pref_set(db_, "sync_folder", index::path_text(dir_ / "elsewhere")));
  EXPECT_EQ(move().outcome, FolderRenameOutcome::NothingToDo);
  EXPECT_TRUE(fs::exists(old_folder()));
  EXPECT_EQ(pref("folder_rename_pending"), "unset");

  ASSERT_TRUE(index::pref_set(db_, "sync_folder", index::path_text(old_folder())));
  fs::remove_all(old_folder());
  EXPECT_EQ(move().outcome, FolderRenameOutcome::NothingToDo);
  EXPECT_EQ(pref("folder_rename_pending"), "0");
}

TEST_F(FolderRenameTest, AnExistingTavlinFolderKeepsTheOldName) {
  make_old_folder();
  fs::create_directories(new_folder());
  const auto outcome = move();
  EXPECT_EQ(outcome.outcome, FolderRenameOutcome::Failed);
  EXPECT_EQ(outcome.words, index::path_text(new_folder()) + " already exists");
  EXPECT_TRUE(fs::exists(old_folder() / "a.txt"));
  EXPECT_EQ(pref("sync_folder"), index::path_text(old_folder()));
  EXPECT_EQ(pref("folder_rename_pending"), "1");
}

TEST_F(FolderRenameTest, ARecordAlreadyAtTheNewNameStaysAndTheOldOneToo) {
  make_old_folder();
  write_file(record(new_folder()), "newer");
  EXPECT_EQ(move().outcome, FolderRenameOutcome::Renamed);
  EXPECT_EQ(read_file(record(new_folder())), "newer");
  EXPECT_TRUE(fs::exists(record(old_folder())));
  EXPECT_EQ(text("SELECT path FROM files"), index::path_key(new_folder() / "a.txt"));
}

TEST_F(FolderRenameTest, AFailedIndexUpdatePutsEverythingBack) {
  make_old_folder();
  ASSERT_TRUE(db_.execute("CREATE TRIGGER refuse BEFORE UPDATE ON files BEGIN SELECT RAISE(ABORT, 'refused'); END"));
  const auto outcome = move();
  EXPECT_EQ(outcome.outcome, FolderRenameOutcome::Failed);
  EXPECT_TRUE(outcome.words.starts_with("could not update the file records: ")) << outcome.words;
  EXPECT_TRUE(fs::exists(old_folder() / "a.txt"));
  EXPECT_FALSE(fs::exists(new_folder()));
  EXPECT_EQ(read_file(record(old_folder(), "-wal")), "-wal");
  EXPECT_FALSE(fs::exists(record(new_folder())));
}

TEST_F(FolderRenameTest, SavedLooksMoveWithTheFolder) {
  make_old_folder();
  const auto paths = folder_look_paths(data());
  const fs::path photos = old_folder() / "Photos";
  fs::create_directories(photos / "2024");
  write_file(photos / "desktop.ini", "[.ShellClassInfo]\nInfoTip=mine\n");
  ASSERT_TRUE(apply_orvik_folder_look(paths, photos));
  ASSERT_EQ(apply_columns_under(paths, photos, false, [] { return true; }).written, 1u);
  ASSERT_TRUE(index::add_orvik_folder(db_, photos));

  ASSERT_EQ(move().outcome, FolderRenameOutcome::Renamed);
  EXPECT_FALSE(fs::exists(saved_look_files(paths.icons_dir, photos).json));
  const fs::path moved = new_folder() / "Photos";
  const auto handled = put_back_looks_under(paths, moved);
  EXPECT_EQ(handled.size(), 2u);
  EXPECT_EQ(read_file(moved / "desktop.ini"), "[.ShellClassInfo]\nInfoTip=mine\n");
  EXPECT_FALSE(fs::exists(moved / "2024" / "desktop.ini"));
  EXPECT_TRUE(fs::is_empty(paths.icons_dir));
}

TEST_F(FolderRenameTest, AFolderAtANewRecordsNameFailsTheStepAndEverythingGoesBack) {
  make_old_folder();
  const auto paths = folder_look_paths(data());
  const fs::path photos = old_folder() / "Photos";
  fs::create_directories(photos);
  ASSERT_TRUE(apply_orvik_folder_look(paths, photos));
  fs::create_directories(saved_look_files(paths.icons_dir, new_folder() / "Photos").json);

  const auto outcome = move();
  EXPECT_EQ(outcome.outcome, FolderRenameOutcome::Failed);
  EXPECT_TRUE(outcome.words.starts_with("could not move the saved folder looks: ")) << outcome.words;
  EXPECT_TRUE(fs::exists(old_folder() / "a.txt"));
  EXPECT_FALSE(fs::exists(new_folder()));
  EXPECT_TRUE(fs::exists(record(old_folder())));
  EXPECT_EQ(text("SELECT path FROM files"), index::path_key(old_folder() / "a.txt"));
  EXPECT_TRUE(fs::exists(saved_look_files(paths.icons_dir, photos).json));
  EXPECT_FALSE(fs::exists(saved_look_files(paths.icons_dir, photos).backup));
  EXPECT_EQ(pref("folder_rename_pending"), "1");
  EXPECT_EQ(put_back_looks_under(paths, photos).size(), 1u);
}

}  // namespace
}  // namespace tavlin::app
