/*
 * Follows files through being marked gone, falling due after the grace and being retired, using
 * rows with hand-picked times. Most expectations turn on a boundary: a neighbour with a similar
 * name, the last second of the grace, or a file that returns in between.
 */
#include "core/index/gone_files.h"

#include <gtest/gtest.h>

#include "core/index/file_records.h"
#include "testing/index_rows.h"

namespace tavlin::index {
namespace {

class GoneFiles : public testing::IndexTest {};

TEST_F(GoneFiles, MarksTheFolderAndWhatIsInsideOnly) {
  add_file({.path = "/w/a", .id = "folder"});
  add_file({.path = "/w/a/x.txt", .id = "inside"});
  add_file({.path = "/w/a/sub/y.txt", .id = "deeper"});
  add_file({.path = "/w/ab.txt", .id = "beside"});
  ASSERT_TRUE(db_.exec("INSERT INTO unreadable VALUES ('/w/a/bad', 1), ('/w/ab.bad', 1)"));

  // The path folds to /w/a and takes the row itself plus the two below it, hence 3. /w/ab.txt and
  // /w/ab.bad share the letters but not the folder, so they stay untouched.
  EXPECT_EQ(mark_gone(db_, "/W/A", 500).value(), true);
  EXPECT_EQ(number("SELECT COUNT(*) FROM files WHERE gone_unix = 500"), 3);
  EXPECT_EQ(text("SELECT gone_unix FROM files WHERE device_local_file_id = 'beside'"), "NULL");
  EXPECT_EQ(text("SELECT group_concat(path) FROM unreadable"), "/w/ab.bad");

  // Marking again keeps the first time, and rows gone already still count.
  EXPECT_EQ(mark_gone(db_, "/w/a/x.txt", 900).value(), true);
  EXPECT_EQ(number("SELECT gone_unix FROM files WHERE device_local_file_id = 'inside'"), 500);
}

TEST_F(GoneFiles, PathWithoutRowsStillForgetsUnreadablePaths) {
  ASSERT_TRUE(db_.exec("INSERT INTO unreadable VALUES ('/w/q/bad', 1)"));
  // False speaks of file rows alone; the unreadable path below is forgotten all the same.
  EXPECT_EQ(mark_gone(db_, "/w/q", 500).value(), false);
  EXPECT_EQ(number("SELECT COUNT(*) FROM unreadable"), 0);
}

TEST_F(GoneFiles, DueAfterTheGraceOldestFirstAndOnlyWhenSent) {
  // At 1000 with a grace of 30 the limit is 970, so 971 is one second too early while 970 is just
  // due.
  add_file({.path = "/w/new", .id = "29s", .gone_unix = 971});
  add_file({.path = "/w/old", .id = "old", .gone_unix = 100});
  add_file({.path = "/w/edge", .id = "30s", .gone_unix = 970});
  add_file({.path = "/w/never-sent", .id = "unsent", .gone_unix = 50});
  add_file({.path = "/w/retired", .id = "retired", .gone_unix = 40, .retired_unix = 60});
  add_file({.path = "/w/live", .id = "live"});
  for (const char* id : {"29s", "old", "30s", "retired", "live"})
    add_version({.version_id = id, .file_id = id, .submitted_unix = 10});
  // This version has no submitted time. Its file has been gone since 50, longer than the others
  // expected below, and is still left out.
  add_version({.version_id = "unsent", .file_id = "unsent"});

  auto due = gone_files_due(db_, 1000, 30, 200);
  ASSERT_TRUE(due) << due.error().text();
  EXPECT_EQ(*due, (std::vector<GoneFile>{{"old", 100}, {"30s", 970}}));
  // The limit applies after sorting, so the oldest file is the one returned.
  EXPECT_EQ(gone_files_due(db_, 1000, 30, 1).value(), (std::vector<GoneFile>{{"old", 100}}));
}

TEST_F(GoneFiles, RetiresOnlyWhatIsStillGone) {
  auto id = upsert_scanned_file(db_, "/w/a.txt", "sha-1", 10, 1000, std::nullopt, std::nullopt).value();
  add_file({.path = "/w/b.txt", .id = "b", .gone_unix = 5});
  ASSERT_TRUE(mark_gone(db_, "/w/a.txt", 100));
  // The file comes back at its path before the retire pass gets to it.
  ASSERT_TRUE(upsert_scanned_file(db_, "/w/a.txt", "sha-1", 10, 1000, std::nullopt, std::nullopt));
  // Three cases in one call: a revived file, one still gone, and an id without a row. Neither the
  // first nor the last makes the call fail.
  ASSERT_TRUE(mark_retired(db_, {id, "b", "unknown"}, 200));
  EXPECT_EQ(text("SELECT IFNULL(gone_unix, '-') || IFNULL(retired_unix, '-') FROM files WHERE path = '/w/a.txt'"),
            "--");
  EXPECT_EQ(number("SELECT retired_unix FROM files WHERE device_local_file_id = 'b'"), 200);
}

TEST_F(GoneFiles, FailuresAreReturned) {
  add_file({.path = "/w/a", .id = "a", .gone_unix = 5});
  // Only the files table refuses writes, so mark_gone gets past its delete from unreadable and
  // fails at the update.
  refuse_writes_to("files");
  EXPECT_FALSE(mark_gone(db_, "/w/a", 10));
  EXPECT_FALSE(mark_retired(db_, {"a"}, 10));
}

}  // namespace
}  // namespace tavlin::index
