/*
 * Runs set_sync_folder against real folders, links and an index file inside a temporary tree. The
 * environment is pointed into that tree, so the program's own folders are found there and not in
 * the user's home. Refusals are checked by their text and by what they leave undone: no folder, no
 * preference and no Orvik Folder row. Accepted choices are checked by the number of moved files,
 * the index rows and the error output. The helpers lock the index themselves, so tests that write
 * rows in a block let go of their own lock before they call choose().
 */
#include "app/windows/sync_folder_choice.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Member order matters. The paths are built from temp, the environment is set before SetUp opens
// the index, and state, declared last, is destroyed first, so the test's own hold on the index
// ends before the temporary folder goes.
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
  std::vector<fs::path> orvik_folders() { return index::list_orvik_folders(*state->index.lock()).value(); }
  std::optional<std::string> pref(std::string_view key) { return index::pref_get(*state->index.lock(), key).value(); }
};

// One case for each kind of refusal, with the text that must win. The docs/../Tavlin case would
// name an ordinary folder once resolved, but a ".." part is enough to refuse it. The home folder
// and its parent are refused because they hold the program's data folder. The last case passes the
// file check, as nothing exists at that path, and fails when the folder is to be made.
TEST_F(SyncFolderChoiceTest, RefusedPlacesAndTheirTexts) {
  fs::create_directories(home / "docs");
  std::ofstream(home / "docs" / "file.txt") << "x";
  fs::create_directory_symlink(data, home / "link-to-data");
  const std::string drive(kWholeDrive), file(kIsAFile), own(kOwnFolder);
  struct Case {
    fs::path path;
    std::string error;
  };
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
  EXPECT_FALSE(fs::exists(data / "inside"));
  // link-to-data/new would have been made here, through the link.
  EXPECT_FALSE(fs::exists(data / "new"));
  EXPECT_TRUE(orvik_folders().empty());
  EXPECT_FALSE(pref("sync_folder"));
}

// Watched files never leave this computer: a watched folder, one inside it and one holding it are
// refused; a name that differs only in letter case is another folder here.
TEST_F(SyncFolderChoiceTest, WatchedPlacesAreRefusedLetterCaseIncluded) {
  const fs::path watched = home / "Share";
  fs::create_directories(watched / "Inside");
  fs::create_directory_symlink(watched, home / "link-to-share");
  ASSERT_TRUE(index::add_watched_folder(*state->index.lock(), watched, "Share", "key-1"));
  const std::string refused(kWatchedPlace);
  // "New" does not exist in either path, so the refusal has to come from resolving the part that
  // does, the link included.
  for (const fs::path& path : {watched, watched / "Inside", watched / "Inside" / "New", home / "link-to-share" / "New"})
    EXPECT_EQ(choose(path).error(), refused) << path;
  fs::create_directories(temp / "outer" / "Share");
  ASSERT_TRUE(index::add_watched_folder(*state->index.lock(), temp / "outer" / "Share", "Outer", "key-2"));
  EXPECT_EQ(choose(temp / "outer").error(), refused) << "a folder holding a watched one";
  EXPECT_FALSE(fs::exists(watched / "Inside" / "New"));
  EXPECT_FALSE(pref("sync_folder"));

  // Both names are close to the watched "Share": one differs in letter case, the other merely
  // begins with it. The 0 means accepted with nothing to move.
  EXPECT_EQ(choose(home / "share"), 0u) << "another folder on this system";
  EXPECT_EQ(choose(home / "Shared"), 0u);
}

// Root writes through permissions, so there the folder is made immutable instead.
bool lock_folder(const fs::path& folder, bool locked) {
  if (::geteuid() != 0) {
    // Read and search rights let the folder be opened and passed through, but no entry can be made
    // in it.
    fs::permissions(folder, locked ? fs::perms::owner_read | fs::perms::owner_exec : fs::perms::owner_all);
    return true;
  }
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  // The present flags are read first so that setting or clearing the immutable one keeps the
  // others. Should the read fail, nothing is written and the caller gets false.
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  flags = locked ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
  done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  ::close(fd);
  return done;
}

// The two refusals come from different steps. The locked folder exists, so making it succeeds and
// the probe file fails; the folder inside it cannot be made at all. That second text ends in the
// system's message, which differs between missing rights and an immutable folder, so just its
// beginning is compared.
TEST_F(SyncFolderChoiceTest, AFolderWhereNoFileCanBeMadeIsRefused) {
  const fs::path locked = home / "Locked";
  fs::create_directories(locked);
  if (!lock_folder(locked, true)) GTEST_SKIP() << "this file system cannot lock a folder against root";
  EXPECT_EQ(choose(locked).error(), kNotWritable);
  const auto inside = choose(locked / "Tavlin");
  EXPECT_TRUE(inside.error().starts_with("Couldn't make that folder: ")) << inside.error();
  // Unlocked before the later checks, and needed for cleanup too: an immutable folder could not be
  // removed with the temporary tree.
  ASSERT_TRUE(lock_folder(locked, false));
  EXPECT_FALSE(pref("sync_folder"));
  EXPECT_EQ(choose(locked), 0u);
  EXPECT_TRUE(fs::is_empty(locked)) << "the check leaves nothing behind";
}

// The trigger makes the insert of this one key fail, so the error arises in the index after the
// folder has been made and tested. The word "refused" shows that the database's own message
// reaches the caller.
TEST_F(SyncFolderChoiceTest, ARefusedPreferenceWriteStopsBeforeTheOrvikFolder) {
  ASSERT_TRUE(state->index.lock()->exec(
      "CREATE TRIGGER no_folder BEFORE INSERT ON prefs WHEN NEW.key = 'sync_folder' BEGIN SELECT RAISE(FAIL, 'refused'); END"));
  const auto chosen = choose(home / "Tavlin");
  ASSERT_FALSE(chosen);
  EXPECT_NE(chosen.error().find("refused"), std::string::npos) << chosen.error();
  EXPECT_TRUE(orvik_folders().empty());
}

// The first folder is chosen twice, then a second one. Old rows are dropped only once setup_done
// is set, so the test sets it after the first choice. The file row is pending, not stamped, which
// is why the moves stay at 0.
TEST_F(SyncFolderChoiceTest, TheSameFolderKeepsItsRowsAndANewOneDropsTheOld) {
  const fs::path first = home / "Tavlin";
  ASSERT_EQ(choose(first), 0u);
  EXPECT_EQ(pref("sync_folder"), first.string());
  EXPECT_TRUE(fs::is_directory(first));
  {
    auto index = state->index.lock();
    ASSERT_TRUE(index::pref_set(*index, "setup_done", "1"));
    ASSERT_TRUE(index->execute("INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status)"
                               " VALUES (?1, 'f1', 'sha', 1, 1, 'pending')",
                               index::path_key(first / "a.txt")));
  }
  // Were the old folder removed here, the file count below would fall to 0.
  ASSERT_EQ(choose(first), 0u);
  EXPECT_EQ(orvik_folders(), std::vector<fs::path>{index::path_key(first)});
  EXPECT_EQ(state->index.lock()->query_int64("SELECT COUNT(*) FROM files").value(), 1);

  const fs::path second = temp / "elsewhere" / "Tavlin";
  ASSERT_EQ(choose(second), 0u);
  EXPECT_EQ(orvik_folders(), std::vector<fs::path>{index::path_key(second)});
  // The file row went with its folder's row.
  EXPECT_EQ(state->index.lock()->query_int64("SELECT COUNT(*) FROM files").value(), 0);
}

// Files from Old go into a subfolder of that name. Both b.txt and "b (moved).txt" are taken there,
// so b.txt has to arrive as "b (moved 2).txt", and a.txt keeps its name. Both count as moved, and
// nothing is logged.
TEST_F(SyncFolderChoiceTest, StampedFilesMoveInAndLeftOnesAreLogged) {
  const fs::path old = temp / "Old";
  fs::create_directories(old);
  std::ofstream(old / "a.txt") << "a";
  std::ofstream(old / "b.txt") << "b";
  const fs::path tavlin = home / "Tavlin";
  fs::create_directories(tavlin / "Old");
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
  EXPECT_EQ(moved, 2u);
  EXPECT_TRUE(fs::exists(tavlin / "Old" / "a.txt"));
  EXPECT_TRUE(fs::exists(tavlin / "Old" / "b (moved 2).txt"));
  EXPECT_EQ(err, "");
}

// A rename cannot cross file systems and fails with EXDEV, so the target is put on /dev/shm, and
// the test is skipped where that is the temp folder's own file system.
TEST_F(SyncFolderChoiceTest, AFileThatCannotMoveGetsItsLine) {
  struct stat here {}, shm {};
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
  // The choice itself still succeeds; the file left behind shows up in the count and the logged
  // line.
  EXPECT_EQ(moved, 0u);
  EXPECT_EQ(err, "upgrade: left " + (old / "a.txt").string() + " where it is (" +
                     std::system_category().message(EXDEV) + ")\n");
}

}  // namespace
}  // namespace tavlin::app
