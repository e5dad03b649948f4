/*
 * Checks set_sync_folder against a real index and real directories: which places it refuses and in
 * what words, what it records, and what becomes of the files in an older Orvik folder. The fixture
 * points the home, data and platform variables into a temp folder, so the paths are judged against
 * places the test owns. Tests go through choose and then read back the preference, the folder
 * list, the file rows or the disk. Success carries the number of files moved, failure the text.
 * Where a test locks the index itself, the block ends before choose is called.
 */
#include "app/sync_folder_choice.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

#include "core/app_identity.h"
#include "core/index/folder_tables.h"
#include "core/index/index_db.h"
#include "core/index/path_keys.h"
#include "core/index/prefs.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace tavlin::app {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

// Member order matters: each path is built from one above it. Destruction runs backwards, so the
// index closes and the variables' scopes end before the temp folder goes.
struct SyncFolderChoiceTest : ::testing::Test {
  testing::TempDir temp;
  fs::path home = temp / "home";
  ScopedEnv home_env{"HOME", home.string()};
  ScopedEnv data_env{"XDG_DATA_HOME", (home / ".local" / "share").string()};
  ScopedEnv root_env{"TAVLIN_PLATFORM_ROOT", (temp / "platform").string()};
  fs::path data = home / ".local" / "share" / std::string(kAppIdentifier);
  std::shared_ptr<AppState> state;

  void SetUp() override {
    fs::create_directories(data);
    fs::create_directories(temp / "platform");
    auto index = index::open_index(data / "local-index.sqlite3");
    ASSERT_TRUE(index);
    state = std::make_shared<AppState>(AppStateInit{"https://web.example", data, {}, std::move(*index), {}, {}});
  }
  std::expected<std::size_t, std::string> choose(const fs::path& path) { return set_sync_folder(*state, data, path); }
  // value() throws when the read fails, so a broken index cannot pass for an empty list.
  std::vector<fs::path> orvik_folders() { return index::list_orvik_folders(*state->index.lock()).value(); }
  std::optional<std::string> pref(std::string_view key) { return index::pref_get(*state->index.lock(), key).value(); }
};

TEST_F(SyncFolderChoiceTest, RefusedPlacesAndTheirTexts) {
  fs::create_directories(home / "docs");
  std::ofstream(home / "docs" / "file.txt") << "x";
  // By name the link lies outside the data folder, but it leads into it, so the check has to
  // follow links even when the last part of the path does not exist yet.
  fs::create_directory_symlink(data, home / "link-to-data");
  const std::string drive(kWholeDrive), file(kIsAFile), own(kOwnFolder);
  struct Case {
    fs::path path;
    std::string error;
  };
  // The home folder and its parent are refused for what they hold, since the data folder lies
  // beneath them. The path with ".." is refused as written, although it would resolve to
  // home/Tavlin, which another test accepts. The last row passes the place checks and fails only
  // when the folder is made, so it carries the system's own words.
  const std::vector<Case> cases = {
      {"/", drive},
      {"", drive},
      {"relative/Tavlin", drive},
      {home / "docs" / ".." / "Tavlin", drive},
      {home / "docs" / "file.txt", file},
      {data, own},
      {data / "inside", own},
      {home, own},
      {home.parent_path(), own},  // as /home holds every home
      {home / "link-to-data" / "new", own},
      {temp / "platform" / "x", own},
      {home / ".local" / "share" / "Orvik Files", own},
      {home / "docs" / "file.txt" / "new", "Couldn't make that folder: Not a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose(c.path).error(), c.error) << c.path;
  }
  // A refusal must leave nothing behind; data/new is where the path through the link would have
  // landed.
  EXPECT_FALSE(fs::exists(data / "inside"));
  EXPECT_FALSE(fs::exists(data / "new"));
  EXPECT_TRUE(orvik_folders().empty());
  EXPECT_FALSE(pref("sync_folder"));
}

TEST_F(SyncFolderChoiceTest, ARefusedPreferenceWriteStopsBeforeTheOrvikFolder) {
  // The trigger fails inserts of this one preference and leaves the rest of the index working.
  ASSERT_TRUE(state->index.lock()->exec(
      "CREATE TRIGGER no_folder BEFORE INSERT ON prefs WHEN NEW.key = 'sync_folder' BEGIN SELECT RAISE(FAIL, 'refused'); END"));
  const auto chosen = choose(home / "Tavlin");
  ASSERT_FALSE(chosen);
  EXPECT_NE(chosen.error().find("refused"), std::string::npos) << chosen.error();
  // The preference is written first, so its failure leaves the folder list untouched.
  EXPECT_TRUE(orvik_folders().empty());
}

TEST_F(SyncFolderChoiceTest, TheSameFolderKeepsItsRowsAndANewOneDropsTheOld) {
  const fs::path first = home / "Tavlin";
  ASSERT_EQ(choose(first), 0u);
  EXPECT_EQ(pref("sync_folder"), first.string());
  EXPECT_TRUE(fs::is_directory(first));
  {
    auto index = state->index.lock();
    ASSERT_TRUE(index::pref_set(*index, "setup_done", "1"));
    // No a.txt is on disk; the row alone shows whether choosing a folder keeps or drops what the
    // index knows of it.
    ASSERT_TRUE(index->execute("INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status)"
                               " VALUES (?1, 'f1', 'sha', 1, 1, 'pending')",
                               index::path_key(first / "a.txt")));
  }
  ASSERT_EQ(choose(first), 0u);
  EXPECT_EQ(orvik_folders(), std::vector<fs::path>{index::path_key(first)});
  EXPECT_EQ(state->index.lock()->query_int64("SELECT COUNT(*) FROM files").value(), 1);

  const fs::path second = temp / "elsewhere" / "Tavlin";
  ASSERT_EQ(choose(second), 0u);
  EXPECT_EQ(orvik_folders(), std::vector<fs::path>{index::path_key(second)});
  EXPECT_EQ(state->index.lock()->query_int64("SELECT COUNT(*) FROM files").value(), 0);
}

TEST_F(SyncFolderChoiceTest, StampedFilesMoveInAndLeftOnesAreLogged) {
  const fs::path old = temp / "Old";
  fs::create_directories(old);
  std::ofstream(old / "a.txt") << "a";
  std::ofstream(old / "b.txt") << "b";
  const fs::path tavlin = home / "Tavlin";
  fs::create_directories(tavlin / "Old");
  // Together with the b.txt written below, this takes the first two names, so the incoming b.txt
  // has to become "b (moved 2).txt".
  std::ofstream(tavlin / "Old" / "b (moved).txt") << "kept";
  {
    auto index = state->index.lock();
    ASSERT_TRUE(index::add_orvik_folder(*index, old));
    for (const char* name : {"a.txt", "b.txt"}) {
      ASSERT_TRUE(index->execute("INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status,"
                                 " display_path) VALUES (?1, ?2, 'sha', 1, 1, 'proven', ?3)",
                                 index::path_key(old / name), std::string(name), (old / name).string()));
    }
  }
  std::ofstream(tavlin / "Old" / "b.txt") << "there";
  ::testing::internal::CaptureStderr();
  const auto moved = choose(tavlin);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // The renamed file counts as moved too, so both are in the total and nothing is left to log.
  EXPECT_EQ(moved, 2u);
  EXPECT_TRUE(fs::exists(tavlin / "Old" / "a.txt"));
  EXPECT_TRUE(fs::exists(tavlin / "Old" / "b (moved 2).txt"));
  EXPECT_EQ(err, "");
}

TEST_F(SyncFolderChoiceTest, AFileThatCannotMoveGetsItsLine) {
  struct stat here {}, shm {};
  // A rename across file systems fails with EXDEV, and that is the failure wanted here. Where both
  // places share a device, or /dev/shm is absent, the move could not fail this way.
  if (::stat(temp.path().c_str(), &here) != 0 || ::stat("/dev/shm", &shm) != 0 || here.st_dev == shm.st_dev) {
    GTEST_SKIP() << "needs /dev/shm on another file system than the temp folder";
  }
  testing::TempDir memory("/dev/shm");
  const fs::path old = temp / "Old";
  fs::create_directories(old);
  std::ofstream(old / "a.txt") << "a";
  {
    auto index = state->index.lock();
    ASSERT_TRUE(index::add_orvik_folder(*index, old));
    ASSERT_TRUE(index->execute("INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status,"
                               " display_path) VALUES (?1, 'f1', 'sha', 1, 1, 'proven', ?2)",
                               index::path_key(old / "a.txt"), (old / "a.txt").string()));
  }
  ::testing::internal::CaptureStderr();
  const auto moved = choose(memory / "Tavlin");
  const std::string err = ::testing::internal::GetCapturedStderr();
  // A file that stays behind does not fail the choice: the call succeeds with a count of zero and
  // the reason goes to stderr.
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(err, "upgrade: left " + (old / "a.txt").string() + " where it is (" +
                     std::system_category().message(EXDEV) + ")\n");
}

}  // namespace
}  // namespace tavlin::app
