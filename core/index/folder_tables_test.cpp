/*
 * Checks the folder-table calls against a database connection, db_, with dir_ as the folder on
 * disk where the hand-over list is looked for. Rows go in through the calls themselves, raw SQL or
 * the row helpers, and results are read back by a listing call or a direct query. Paths are often
 * spelled in varying letter case, since the tables store folded keys and two spellings have to
 * meet in one row.
 */
#include "core/index/folder_tables.h"

#include <gtest/gtest.h>

#include "core/index/path_keys.h"
#include "testing/index_rows.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;

class FolderTables : public testing::IndexTest {
 protected:
  // Sorted here because list_orvik_folders promises no order. A failed listing is recorded as a
  // test failure and then read as an empty list, so the caller's comparison still runs.
  std::vector<std::string> orvik_keys() {
    std::vector<std::string> keys;
    auto folders = list_orvik_folders(db_);
    EXPECT_TRUE(folders);
    for (const auto& folder : folders.value_or(std::vector<fs::path>{})) keys.push_back(folder.string());
    std::sort(keys.begin(), keys.end());
    return keys;
  }
  fs::path list_file() { return dir_ / "explorer-snap-folders.txt"; }
};

TEST_F(FolderTables, WatchedFolderIsKeptOncePerKey) {
  auto first = add_watched_folder(db_, "/data/Photos", "Photos", "k1");
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(first->folder_key, "k1");
  EXPECT_EQ(first->path, fs::path("/data/Photos"));
  // Differs from the first path only in letter case, so both fold to /data/photos. The stored row
  // comes back and the new label and key k2 are dropped.
  auto again = add_watched_folder(db_, "/DATA/photos", "Other", "k2");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *first);
  // A trailing slash is kept in the key, so /data/photos/ is a different key from /data/photos and
  // gets its own row.
  auto trailing = add_watched_folder(db_, "/data/Photos/", "With slash", "k3");
  ASSERT_TRUE(trailing);
  EXPECT_EQ(trailing->folder_key, "k3");

  auto listed = list_watched_folders(db_);
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0], *first);
  EXPECT_EQ(text("SELECT path_key FROM watched_folders WHERE folder_key = 'k3'"), "/data/photos/");

  // The label is stored as given, outer spaces included; the answer only tells whether a row had
  // that folder key.
  EXPECT_TRUE(set_watched_folder_label(db_, "k1", "  Holiday ").value());
  EXPECT_FALSE(set_watched_folder_label(db_, "unknown", "x").value());
  EXPECT_EQ(list_watched_folders(db_).value()[0].label, "  Holiday ");
  EXPECT_TRUE(remove_watched_folder(db_, "k1").value());
  EXPECT_FALSE(remove_watched_folder(db_, "k1").value());
  EXPECT_EQ(list_watched_folders(db_).value().size(), 1u);
}

TEST_F(FolderTables, AddingAWatchedFolderThatClashesIsAnError) {
  // The stored path key is /elsewhere, so the new path /b matches no row and cannot be answered
  // with an existing one. The insert then meets the primary key k1.
  ASSERT_TRUE(db_.exec("INSERT INTO watched_folders VALUES ('k1', '/a', '/elsewhere', 'A', 1)"));
  EXPECT_FALSE(add_watched_folder(db_, "/b", "B", "k1"));  // the folder key is taken
}

TEST_F(FolderTables, OrvikFoldersAndTheirFiles) {
  ASSERT_TRUE(add_orvik_folder(db_, "/Docs"));
  // A recognisable old time: if adding the folder again replaced the row, the 7 would be lost.
  ASSERT_TRUE(db_.exec("UPDATE orvik_folders SET added_unix = 7"));
  ASSERT_TRUE(add_orvik_folder(db_, "/docs"));
  EXPECT_EQ(number("SELECT added_unix FROM orvik_folders"), 7);
  EXPECT_EQ(orvik_keys(), std::vector<std::string>{"/docs"});

  // The folder itself, a file under it, and a path that merely starts with the same letters.
  // Removing /DOCS folds to /docs and takes the first two, hence 2; /docs2/a.txt stays, and so
  // does its version v2.
  add_file({.path = "/docs", .id = "itself"});
  add_file({.path = "/docs/a.txt", .id = "inside"});
  add_file({.path = "/docs2/a.txt", .id = "beside"});
  add_version({.version_id = "v1", .file_id = "inside"});
  add_version({.version_id = "v2", .file_id = "beside"});
  EXPECT_EQ(remove_orvik_folder(db_, "/DOCS").value(), 2);
  EXPECT_EQ(text("SELECT group_concat(device_local_file_id) FROM files"), "beside");
  EXPECT_EQ(text("SELECT group_concat(version_id) FROM versions"), "v2");
  EXPECT_TRUE(orvik_keys().empty());
}

TEST_F(FolderTables, TakesInTheHandOverListAndThenRemovesIt) {
  fs::create_directories(dir_ / "new");
  fs::create_directories(dir_ / "present");
  testing::write_file(dir_ / "plain.txt", "not a folder");
  ASSERT_TRUE(add_orvik_folder(db_, dir_ / "present"));
  // Six lines: one ending in CR LF, a blank one, one with spaces around it, a relative path, a
  // missing folder and a plain file. The blank line is not counted, which gives 5, and just the
  // first and third name an existing folder.
  testing::write_file(list_file(), (dir_ / "new").string() + "\r\n\n  " + (dir_ / "present").string() +
                                       "  \nrelative/folder\n/no/such/folder\n" + (dir_ / "plain.txt").string() +
                                       "\n");
  auto taken = take_in_folder_list(db_);
  ASSERT_TRUE(taken) << taken.error().text();
  EXPECT_EQ(*taken, 5);  // every line read counts, skipped ones too
  EXPECT_EQ(orvik_keys(), (std::vector<std::string>{path_key(dir_ / "new"), path_key(dir_ / "present")}));
  EXPECT_FALSE(fs::exists(list_file()));

  EXPECT_EQ(take_in_folder_list(db_).value(), 0);  // no list: nothing to do
}

TEST_F(FolderTables, AFailingStoreKeepsTheHandOverList) {
  fs::create_directories(dir_ / "a");
  testing::write_file(list_file(), (dir_ / "a").string() + "\n");
  refuse_writes_to("orvik_folders");
  EXPECT_FALSE(take_in_folder_list(db_));
  ASSERT_TRUE(fs::exists(list_file()));
  // With inserts allowed again, the same list is taken in on the second try, which is possible
  // because the failed run left the file in place.
  ASSERT_TRUE(db_.exec("DROP TRIGGER refuse_INSERT_orvik_folders"));
  EXPECT_EQ(take_in_folder_list(db_).value(), 1);
  EXPECT_FALSE(fs::exists(list_file()));
}

TEST_F(FolderTables, EmptyListFileStaysAndAnIndexWithoutFileTakesNothing) {
  testing::write_file(list_file(), "");
  EXPECT_EQ(take_in_folder_list(db_).value(), 0);
  EXPECT_TRUE(fs::exists(list_file()));

  // A database in memory has no file, so there is no folder beside it to look in; that counts as
  // nothing read, not as an error.
  auto memory = Connection::open(":memory:");
  ASSERT_TRUE(memory);
  EXPECT_EQ(take_in_folder_list(*memory).value(), 0);
}

TEST_F(FolderTables, UnreadablePaths) {
  EXPECT_EQ(count_unreadable(db_).value(), 0);
  ASSERT_TRUE(mark_unreadable(db_, "/w/Bad.txt", 10));
  // Folds to the key already marked, so the row count stays 1 and the later time, 20, replaces 10.
  ASSERT_TRUE(mark_unreadable(db_, "/W/bad.TXT", 20));
  EXPECT_EQ(count_unreadable(db_).value(), 1);
  EXPECT_EQ(text("SELECT path || seen_unix FROM unreadable"), "/w/bad.txt20");
  ASSERT_TRUE(clear_unreadable(db_, "/w/BAD.txt"));
  // Clearing a path that was never marked succeeds and changes nothing.
  ASSERT_TRUE(clear_unreadable(db_, "/w/never"));
  EXPECT_EQ(count_unreadable(db_).value(), 0);
}

TEST_F(FolderTables, DescribeFilesNamesTheDeepestFolder) {
  ASSERT_TRUE(add_orvik_folder(db_, "/w"));
  ASSERT_TRUE(add_orvik_folder(db_, "/w/deep/"));
  // /w/de is a textual prefix of /w/deep/a.txt but not a folder above it, so a plain prefix
  // comparison that took it would be wrong.
  ASSERT_TRUE(add_orvik_folder(db_, "/w/de"));
  add_file({.path = "/w/deep/a.txt", .id = "a"});
  add_file({.path = "/w/top.txt", .id = "b"});
  add_file({.path = "/elsewhere/c.txt", .id = "c"});
  // The fingerprints differ because a file can hold a given sha256 only once (UNIQUE on file_id
  // and sha256).
  add_version({.version_id = "a1", .file_id = "a", .sha256 = "1"});
  add_version({.version_id = "a2", .file_id = "a", .sha256 = "2"});

  // The id without a row leaves no gap: c, a and b come back at positions 0, 1 and 2.
  auto notes = describe_files(db_, {"c", "missing", "a", "b"});
  ASSERT_TRUE(notes) << notes.error().text();
  ASSERT_EQ(notes->size(), 3u);
  EXPECT_EQ((*notes)[0].path, fs::path("/elsewhere/c.txt"));
  EXPECT_EQ((*notes)[0].orvik_folder, std::nullopt);
  EXPECT_EQ((*notes)[0].version_count, 0);
  EXPECT_EQ((*notes)[1].orvik_folder, fs::path("/w/deep/"));
  EXPECT_EQ((*notes)[1].version_count, 2);
  EXPECT_EQ((*notes)[2].orvik_folder, fs::path("/w"));
}

}  // namespace
}  // namespace tavlin::index
