/*
 * Runs the renames against an index opened in a temporary folder and reads the tables back as
 * short text. The fixture mostly inserts rows by plain SQL, so a test can pair a key with a
 * display path that does not match it. Tests that expect no change compare a dump of the stored
 * paths from before and after the call.
 */
#include "core/index/path_moves.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/index/file_records.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::TempDir;

class Renames : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = open_index(index_path(dir_.path()));
    // A fatal failure in SetUp keeps the test body from running, so no test works on an unopened
    // connection.
    ASSERT_TRUE(opened) << opened.error().text();
    db_ = std::move(*opened);
  }

  // The id is made from the key at insertion and the renames leave it alone, so a row can still be
  // found after its path has changed.
  void add_file(const std::string& key, std::optional<std::string> display) {
    // In a helper, ASSERT_TRUE returns from the helper alone; the calling test is marked as failed
    // but runs on.
    ASSERT_TRUE(db_.execute("INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, display_path) "
                            "VALUES (?1, ?2, 's', 1, 1, ?3)",
                            key, "id-" + key, display));
  }
  void add_watched(const std::string& folder_key, const std::string& path) {
    ASSERT_TRUE(db_.execute("INSERT INTO watched_folders VALUES (?1, ?2, ?3, 'label', 1)", folder_key, path,
                            path_key(path)));
  }
  // "none" stands for a failed query as well as for a missing value, so an expected text also
  // proves that the query worked.
  std::string row(const char* sql, const std::string& arg) {
    auto text = db_.query_text(sql, arg);
    return text && *text ? **text : std::string("none");
  }
  std::string display_of(const std::string& id) {
    return row("SELECT path || ' | ' || COALESCE(display_path, 'NULL') FROM files WHERE device_local_file_id = ?1",
               id);
  }
  std::string watched(const std::string& folder_key) {
    return row("SELECT path || ' | ' || path_key FROM watched_folders WHERE folder_key = ?1", folder_key);
  }
  // The fixed order makes equal contents give equal text. Only the path columns and folder_key are
  // dumped, so a change in another column would not show.
  std::string everything() {
    std::string out;
    for (const char* sql : {"SELECT path || '|' || COALESCE(display_path, '') FROM files ORDER BY path",
                            "SELECT path FROM orvik_folders ORDER BY path",
                            "SELECT folder_key || '|' || path || '|' || path_key FROM watched_folders ORDER BY 1"}) {
      auto stmt = db_.query(sql);
      while (stmt && *stmt->step()) out += stmt->text(0) + "\n";
    }
    return out;
  }

  // Members are destroyed in reverse order, so the connection goes before the folder that holds
  // its database.
  TempDir dir_;
  Connection db_;
};

TEST_F(Renames, PrefixRenameRebasesKeysAndDisplayPaths) {
  add_file("c:/data/tavlin/a/b.txt", "C:\\Data\\Tavlin\\a\\b.txt");
  add_file("c:/data/tavlin2/x.txt", "C:\\Data\\Tavlin2\\x.txt");
  add_file("c:/data/tavlin/n.txt", std::nullopt);
  // The display path names A.txt while the key says c.txt, which shows that the new display tail
  // comes from the old display path and not from the key.
  add_file("c:/data/tavlin/c.txt", "c:/DATA/tavlin/A.txt");
  // This display path does not start with the old folder, so the key moves and the display path
  // stays.
  add_file("c:/data/tavlin/s.txt", "E:\\Elsewhere\\s.txt");
  // The first folder maps onto the key of the second, and the numbers 1 and 2 tell which of the
  // two rows survived.
  ASSERT_TRUE(db_.exec("INSERT INTO orvik_folders VALUES ('c:/data/tavlin/old', 1), ('d:/tavlin/old', 2), "
                       "('c:/photos', 3)"));

  ASSERT_TRUE(rename_path_prefix(db_, "C:\\Data\\Tavlin", "D:\\Tavlin"));
  EXPECT_EQ(display_of("id-c:/data/tavlin/a/b.txt"), "d:/tavlin/a/b.txt | D:\\Tavlin\\a\\b.txt");
  EXPECT_EQ(display_of("id-c:/data/tavlin2/x.txt"), "c:/data/tavlin2/x.txt | C:\\Data\\Tavlin2\\x.txt");
  EXPECT_EQ(display_of("id-c:/data/tavlin/n.txt"), "d:/tavlin/n.txt | NULL");
  EXPECT_EQ(display_of("id-c:/data/tavlin/c.txt"), "d:/tavlin/c.txt | D:\\Tavlin/A.txt");
  EXPECT_EQ(display_of("id-c:/data/tavlin/s.txt"), "d:/tavlin/s.txt | E:\\Elsewhere\\s.txt");
  // The Orvik Folder that already had the new key is replaced by the moved one.
  EXPECT_EQ(db_.query_text("SELECT group_concat(path || ':' || added_unix, ' ') FROM "
                           "(SELECT * FROM orvik_folders ORDER BY path)")
                .value(),
            "c:/photos:3 d:/tavlin/old:1");
}

TEST_F(Renames, PrefixRenameMovesWatchedFolders) {
  add_watched("k1", "/data/Tavlin");
  add_watched("k2", "/data/Tavlin/Photos");
  add_watched("k3", "/data/TAVLIN/Music");
  add_watched("k4", "/data/Tavlinette");
  ASSERT_TRUE(rename_path_prefix(db_, "/data/Tavlin", "/srv/Tavlin"));
  // The closing slash comes from joining the new folder with an empty rest; the key column has
  // none.
  EXPECT_EQ(watched("k1"), "/srv/Tavlin/ | /srv/tavlin");
  EXPECT_EQ(watched("k2"), "/srv/Tavlin/Photos | /srv/tavlin/photos");
  // Its stored path does not lie under the old path part by part, so the key stands in for it.
  EXPECT_EQ(watched("k3"), "/srv/tavlin/music | /srv/tavlin/music");
  // Tavlinette begins with the old name but is a different folder, so it stays.
  EXPECT_EQ(watched("k4"), "/data/Tavlinette | /data/tavlinette");
}

// The old path's key ends in a slash here, so the folder's own row matches neither the old key nor
// the old prefix. The file below still moves, since the prefix is the same with or without that
// slash.
TEST_F(Renames, TrailingSeparatorLeavesTheFolderOwnKey) {
  add_watched("k1", "/data/Tavlin");
  add_file("/data/tavlin/a.txt", "/data/Tavlin/a.txt");
  ASSERT_TRUE(rename_path_prefix(db_, "/data/Tavlin/", "/srv/Tavlin"));
  EXPECT_EQ(display_of("id-/data/tavlin/a.txt"), "/srv/tavlin/a.txt | /srv/Tavlin/a.txt");
  EXPECT_EQ(watched("k1"), "/data/Tavlin | /data/tavlin");
}

TEST_F(Renames, PrefixRenameThatFailsHalfWayChangesNothing) {
  add_file("/data/tavlin/a.txt", "/data/Tavlin/a.txt");
  add_file("/data/tavlin/b.txt", "/data/Tavlin/b.txt");
  ASSERT_TRUE(db_.exec("INSERT INTO orvik_folders VALUES ('/data/tavlin/old', 1)"));
  add_watched("k1", "/data/Tavlin/Photos");
  // The clash comes in the last table to be updated, after the file and folder rows have been
  // rewritten, so the unchanged dump shows that those updates were undone too.
  add_watched("k2", "/srv/Tavlin/Photos");  // the new key of k1 is taken
  std::string before = everything();

  auto renamed = rename_path_prefix(db_, "/data/Tavlin", "/srv/Tavlin");
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().code, SQLITE_CONSTRAINT);
  EXPECT_EQ(everything(), before);
  // A nonzero answer means autocommit is on again, so the failed rename left no transaction open.
  EXPECT_TRUE(sqlite3_get_autocommit(db_.get()));
}

TEST_F(Renames, PrefixRenameOntoAnExistingFileChangesNothing) {
  add_file("/data/tavlin/a.txt", "/data/Tavlin/a.txt");
  add_file("/srv/tavlin/a.txt", "/srv/Tavlin/a.txt");
  std::string before = everything();
  // Both files would end up with the key /srv/tavlin/a.txt. A folder rename treats that as an
  // error, whereas rename_file_record answers 0.
  ASSERT_FALSE(rename_path_prefix(db_, "/data/Tavlin", "/srv/Tavlin"));
  EXPECT_EQ(everything(), before);
}

TEST_F(Renames, FileRecordMovesUnlessTheTargetIsRecorded) {
  auto id = upsert_file(db_, "/w/Old.txt", "sha", 3, 10, std::nullopt);
  ASSERT_TRUE(id);
  EXPECT_EQ(rename_file_record(db_, "/w/Old.txt", "/w/New.txt").value(), 1);
  auto moved = file_by_path(db_, "/w/new.txt").value();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->device_local_file_id, *id);
  EXPECT_EQ(display_of(*id), "/w/new.txt | /w/New.txt");
  // The version row refers to the file by its id, so it still belongs to the file after the move,
  // and the move adds no second one.
  EXPECT_EQ(db_.query_int64("SELECT COUNT(*) FROM versions WHERE file_id = ?1", *id).value(), 1);

  ASSERT_TRUE(upsert_file(db_, "/w/Other.txt", "sha2", 3, 10, std::nullopt));
  std::string before = everything();
  // An answer of 0 covers two cases: the new key is taken, as here, or no row matches the old
  // path, as in the last check.
  EXPECT_EQ(rename_file_record(db_, "/w/New.txt", "/w/Other.txt").value(), 0);
  EXPECT_EQ(everything(), before);
  EXPECT_EQ(rename_file_record(db_, "/w/Missing.txt", "/w/Third.txt").value(), 0);
}

TEST_F(Renames, ManyFileRecordsMoveInOneCall) {
  add_file("/w/a.txt", "/w/A.txt");
  add_file("/w/legacy", "/w/B.txt");  // found by its display path alone
  add_file("/w/c.txt", "/w/C.txt");
  add_file("/w/taken.txt", "/w/Taken.txt");
  add_file("/w/d.txt", "/w/D.txt");
  add_file("/w/other", "/w/D.txt");  // shares the display path of the row whose key is named
  const std::vector<FileRename> renames{{"/w/a.txt", "/w/A.txt", "/n/a.txt", "/n/A.txt"},
                                        {"/w/b.txt", "/w/B.txt", "/n/b.txt", "/n/B.txt"},
                                        {"/w/c.txt", "/w/C.txt", "/w/taken.txt", "/w/Taken.txt"},
                                        {"/w/missing.txt", "/w/Missing.txt", "/n/m.txt", "/n/M.txt"},
                                        {"/w/d.txt", "/w/D.txt", "/n/d.txt", "/n/D.txt"}};
  const auto outcomes = rename_file_records(db_, renames);
  std::vector<std::int64_t> changed;
  // A failed move is shown as -1, which keeps it apart from a move that ran and changed no row.
  for (const auto& outcome : outcomes) changed.push_back(outcome ? *outcome : -1);
  // In order: found by key, found by display path, target taken, source missing, found by key. The
  // two zeros do not stop the last move.
  EXPECT_EQ(changed, (std::vector<std::int64_t>{1, 1, 0, 0, 1}));
  EXPECT_EQ(display_of("id-/w/a.txt"), "/n/a.txt | /n/A.txt");
  EXPECT_EQ(display_of("id-/w/legacy"), "/n/b.txt | /n/B.txt");
  EXPECT_EQ(display_of("id-/w/c.txt"), "/w/c.txt | /w/C.txt");
  EXPECT_EQ(display_of("id-/w/d.txt"), "/n/d.txt | /n/D.txt");
  // The key lookup comes before the display path lookup, so the row that merely shares /w/D.txt is
  // left alone.
  EXPECT_EQ(display_of("id-/w/other"), "/w/other | /w/D.txt");
}

TEST_F(Renames, DisplayPathsUnder) {
  // A row at the folder's own key is not below the folder, so it is missing from the expected
  // list.
  add_file("/data/tavlin", "/data/Tavlin");
  add_file("/data/tavlin/a.txt", "/data/Tavlin/a.txt");
  add_file("/data/tavlin/sub/b.txt", std::nullopt);
  add_file("/data/tavlinette/c.txt", "/data/Tavlinette/c.txt");
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 5 WHERE path = '/data/tavlin/a.txt'"));
  // The trailing separator makes no difference here, because the prefix is normalized before the
  // query.
  auto paths = display_paths_under(db_, "/data/Tavlin/").value();
  // The query sets no order, so the paths are sorted before comparing.
  std::sort(paths.begin(), paths.end());
  // The file marked as gone is still listed, and b.txt, stored without a display path, appears as
  // its key.
  EXPECT_EQ(paths, (std::vector<fs::path>{"/data/Tavlin/a.txt", "/data/tavlin/sub/b.txt"}));
}

}  // namespace
}  // namespace tavlin::index
