/*
 * Checks how scanned files are recorded in the SQLite index and how they are looked up again. The
 * fixture opens a fresh index in a temporary directory; tests record files through
 * upsert_scanned_file or record_scanned_batch, force states such as gone, retired or sent with raw
 * SQL, and then read the rows back. Much of it turns on two tables: files holds one row per path
 * with a lasting id, and versions holds the contents seen for that id. Two tests at the end need
 * no database and cover path splitting and the choice of the path shown to people.
 */
#include "core/index/file_records.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "base/clock.h"
#include "base/random.h"
#include "core/index/path_keys.h"
#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

namespace fs = std::filesystem;
using tavlin::testing::TempDir;

class FileRecords : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs on an unopened
  // connection.
  void SetUp() override {
    auto opened = open_index(index_path(dir_.path()));
    ASSERT_TRUE(opened) << opened.error().text();
    db_ = std::move(*opened);
  }

  // Records with a fixed modified time of 1000 and no creation time. ASSERT macros need a void
  // function, so a failure is noted with EXPECT and gives an empty id, which then also fails the
  // id comparisons that follow.
  std::string record(const fs::path& path, const std::string& sha, std::int64_t size = 10,
                     std::optional<std::string> day = std::nullopt) {
    auto id = upsert_scanned_file(db_, path, sha, size, 1000, std::nullopt, std::move(day));
    EXPECT_TRUE(id) << id.error().text();
    return id.value_or("");
  }
  // A missing or NULL result becomes -1, which no COUNT can give, so it cannot pass for a real
  // zero. A failed query throws from value() and fails the test.
  std::int64_t count(const char* sql, const std::string& arg) { return db_.query_int64(sql, arg).value().value_or(-1); }
  std::int64_t versions_of(const std::string& id) {
    return count("SELECT COUNT(*) FROM versions WHERE file_id = ?1", id);
  }
  // A failed query, a missing row and a NULL all come back as "none". A test that expects "none"
  // must therefore show by other means that the row exists.
  std::string text(const char* sql, const std::string& arg) {
    auto value = db_.query_text(sql, arg);
    return value && *value ? **value : std::string("none");
  }

  // Declared before db_, so it is destroyed after it: the connection closes before the directory
  // that holds the index goes away.
  TempDir dir_;
  Connection db_;
};

TEST_F(FileRecords, NewPathGetsAFileRowAndItsFirstVersion) {
  // Taken before the recording, so the seen time can be checked as "not earlier than this" without
  // controlling the clock.
  std::int64_t before = now_unix();
  std::string id = upsert_scanned_file(db_, "/w/A.txt", "sha-1", 10, 1000, 900, std::nullopt).value();
  EXPECT_TRUE(parse_uuid(id));
  // The text form of a UUID has 32 hex digits and 4 hyphens.
  EXPECT_EQ(id.size(), 36u);
  // Looked up in another letter case than it was recorded in: the key is folded to lower case,
  // while display_path keeps the spelling given.
  auto row = file_by_path(db_, "/W/a.TXT").value();
  ASSERT_TRUE(row);
  EXPECT_EQ(row->device_local_file_id, id);
  EXPECT_EQ(row->sha256, "sha-1");
  EXPECT_EQ(row->size, 10);
  EXPECT_EQ(row->modified_unix, 1000);
  EXPECT_EQ(row->status, "pending");
  EXPECT_EQ(text("SELECT path || ' ' || display_path FROM files WHERE device_local_file_id = ?1", id),
            "/w/a.txt /w/A.txt");
  auto stmt = db_.query("SELECT version_id, status, seen_unix, created_unix, submitted_unix FROM versions "
                        "WHERE file_id = ?1",
                        id);
  ASSERT_TRUE(stmt && *stmt->step());
  // The first version shares the file's id; later versions get ids of their own, as the next test
  // shows.
  EXPECT_EQ(stmt->text(0), id);
  EXPECT_EQ(stmt->text(1), "pending");
  EXPECT_GE(stmt->int64(2), before);
  EXPECT_EQ(stmt->int64(3), 900);
  EXPECT_TRUE(stmt->is_null(4));
  // No second row: one recording makes exactly one version.
  EXPECT_FALSE(*stmt->step());
}

TEST_F(FileRecords, NewContentAddsAVersionAndOldContentReusesIts) {
  std::string id = record("/w/a.txt", "sha-1");
  // Marks the first version so that its status can be recognised when its content comes back
  // below.
  ASSERT_TRUE(db_.exec("UPDATE versions SET status = 'proven'"));
  EXPECT_EQ(record("/w/a.txt", "sha-2", 11), id);
  EXPECT_EQ(versions_of(id), 2);
  // The file id stays the same across contents, so the second version has to be found by its
  // fingerprint.
  std::string second = text("SELECT version_id FROM versions WHERE file_id = ?1 AND sha256 = 'sha-2'", id);
  EXPECT_NE(second, id);
  EXPECT_TRUE(parse_uuid(second));
  EXPECT_EQ(file_by_path(db_, "/w/a.txt").value()->status, "pending");

  // Going back to sha-1 finds the version already stored: the count stays at 2, and the file row
  // takes over that version's "proven" status instead of starting again at "pending".
  EXPECT_EQ(record("/w/a.txt", "sha-1", 10), id);
  EXPECT_EQ(versions_of(id), 2);
  auto row = file_by_path(db_, "/w/a.txt").value();
  EXPECT_EQ(row->status, "proven");
  EXPECT_EQ(row->sha256, "sha-1");
  EXPECT_EQ(row->size, 10);
}

TEST_F(FileRecords, MovedFileKeepsItsIdentity) {
  std::string id = record("/w/old.txt", "sha-1", 10);
  // A move is recognised by a row marked gone with the same fingerprint and size, so the old row
  // is marked first. The retired mark shows that this is cleared as well.
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 50, retired_unix = 60"));
  EXPECT_EQ(record("/w/sub/New.txt", "sha-1", 10), id);
  // The row itself was given the new path. Had it been copied, the old path would still find one.
  EXPECT_EQ(file_by_path(db_, "/w/old.txt").value(), std::nullopt);
  // The COALESCE words make cleared columns visible: "live" stands for no gone time and "-" for no
  // retired time.
  EXPECT_EQ(text("SELECT COALESCE(gone_unix, 'live') || ' ' || COALESCE(retired_unix, '-') || ' ' || display_path "
                 "FROM files WHERE device_local_file_id = ?1",
                 id),
            "live - /w/sub/New.txt");
  EXPECT_EQ(versions_of(id), 1);

  // Same fingerprint, another size: not the same file.
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 70"));
  // The gone row has size 10 and this file 11, so the equal fingerprint is not enough and a new id
  // is made.
  std::string other = record("/w/third.txt", "sha-1", 11);
  EXPECT_NE(other, id);
  EXPECT_EQ(file_by_path(db_, "/w/sub/new.txt").value()->device_local_file_id, id);
}

TEST_F(FileRecords, APathsOwnRowWinsOverAGoneTwin) {
  std::string gone = record("/w/old.txt", "sha-1", 10);
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 50"));
  std::string own = record("/w/a.txt", "sha-2", 10);
  // The path now has the very content and size of the gone row, which would pass as a move for an
  // unknown path. Since /w/a.txt has a row already, that row is updated and the gone one keeps its
  // id and path.
  EXPECT_EQ(record("/w/a.txt", "sha-1", 10), own);
  EXPECT_EQ(file_by_path(db_, "/w/old.txt").value()->device_local_file_id, gone);
}

TEST_F(FileRecords, LiveTwinIsNotAMove) {
  std::string id = record("/w/a.txt", "sha-1");
  // Both paths exist at once, so this is a copy. Sharing one id would make two present files fight
  // over a single row.
  EXPECT_NE(record("/w/copy.txt", "sha-1"), id);
}

TEST_F(FileRecords, DayHoldKeepsOnlyTheLastContentOfTheDay) {
  std::string id = record("/w/a.txt", "sha-1", 10, "2026-03-01");
  ASSERT_TRUE(db_.exec("UPDATE versions SET submitted_unix = 5"));  // the first one was already sent
  // Three contents on one day: sha-3 replaces the unsent sha-2, and sha-4 replaces sha-3. The
  // earlier sha-1 stays, having been sent and belonging to another day.
  record("/w/a.txt", "sha-2", 10, "2026-03-02");
  record("/w/a.txt", "sha-3", 10, "2026-03-02");
  record("/w/a.txt", "sha-4", 10, "2026-03-02");
  // Lists the versions as fingerprint@day, sent ones included. Sorting by fingerprint in the inner
  // query lets the whole list be compared as one text.
  auto unsent = [&] {
    return text("SELECT group_concat(sha256 || '@' || COALESCE(hold_day, '-'), ' ') FROM "
                "(SELECT * FROM versions WHERE file_id = ?1 ORDER BY sha256)",
                id);
  };
  EXPECT_EQ(unsent(), "sha-1@2026-03-01 sha-4@2026-03-02");

  // The next day's content leaves the earlier day's alone; recording without a day releases the hold.
  record("/w/a.txt", "sha-5", 10, "2026-03-03");
  EXPECT_EQ(unsent(), "sha-1@2026-03-01 sha-4@2026-03-02 sha-5@2026-03-03");
  // The same content without a day changes the stored version in place: sha-5 loses its hold day
  // and no row is added or removed.
  record("/w/a.txt", "sha-5", 10);
  EXPECT_EQ(unsent(), "sha-1@2026-03-01 sha-4@2026-03-02 sha-5@-");
}

TEST_F(FileRecords, RetiredFileThatReappearsIsQueuedAgain) {
  std::string id = record("/w/a.txt", "sha-1");
  // Sets the marks of a file that was sent, checked and then retired. The recording below has the
  // same path, content and size, so reappearing is the sole reason to reset them.
  ASSERT_TRUE(db_.exec("UPDATE versions SET submitted_unix = 5, retry_at = 99, status = 'proven';"
                       "UPDATE files SET gone_unix = 50, retired_unix = 60, submitted_unix = 5, "
                       "status_checked_unix = 7"));
  EXPECT_EQ(record("/w/a.txt", "sha-1", 10, "2026-03-02"), id);
  // Four dashes mean that the gone, retired, submitted and checked times are all NULL again. The
  // status behind them is kept.
  EXPECT_EQ(text("SELECT COALESCE(gone_unix, '-') || COALESCE(retired_unix, '-') || COALESCE(submitted_unix, '-') || "
                 "COALESCE(status_checked_unix, '-') || status FROM files WHERE device_local_file_id = ?1",
                 id),
            "----proven");
  // The version is reset too: no sent time and no retry time, so it can go out again, now held for
  // the new day.
  EXPECT_EQ(text("SELECT COALESCE(submitted_unix, '-') || COALESCE(retry_at, '-') || hold_day FROM versions "
                 "WHERE file_id = ?1",
                 id),
            "--2026-03-02");
}

TEST_F(FileRecords, IsUnchanged) {
  record("/w/a.txt", "sha-1", 10);
  // Size and modified time must both match the stored row; the next two checks change one of them
  // at a time.
  EXPECT_TRUE(is_unchanged(db_, "/W/A.txt", 10, 1000).value());
  EXPECT_FALSE(is_unchanged(db_, "/w/a.txt", 11, 1000).value());
  EXPECT_FALSE(is_unchanged(db_, "/w/a.txt", 10, 1001).value());
  EXPECT_FALSE(is_unchanged(db_, "/w/missing.txt", 10, 1000).value());
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 5"));
  EXPECT_FALSE(is_unchanged(db_, "/w/a.txt", 10, 1000).value());
  // Clears the gone mark again so that the retired mark alone has to make the file count as
  // changed.
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = NULL, retired_unix = 5"));
  EXPECT_FALSE(is_unchanged(db_, "/w/a.txt", 10, 1000).value());
}

// Many files in one look-up: each answer is its own file's, nothing carried from the one before.
TEST_F(FileRecords, KnownFilesAnswersEachInOrder) {
  record("/w/a.txt", "sha-1", 10);
  record("/w/gone.txt", "sha-2", 10);
  // /w/locked.txt gets an unreadable entry but no file row, so the two answers can be seen to come
  // from separate tables.
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 5 WHERE path = '/w/gone.txt';"
                       "INSERT INTO unreadable VALUES ('/w/a.txt', 1), ('/w/locked.txt', 1)"));
  // The a.txt queries are mixed with others, so an answer left over from the previous file would
  // show. The third asks with size 11 and the last with time 1001: both must say changed, yet
  // still unreadable.
  const std::vector<KnownQuery> files = {{"/w/a.txt", 10, 1000},      {"/w/missing.txt", 10, 1000},
                                         {"/w/a.txt", 11, 1000},      {"/w/locked.txt", 10, 1000},
                                         {"/w/gone.txt", 10, 1000},   {"/w/a.txt", 10, 1001}};
  auto known = known_files(db_, files);
  ASSERT_TRUE(known) << known.error().text();
  std::vector<std::pair<bool, bool>> answers;
  for (const auto& k : *known) answers.emplace_back(k.unchanged, k.unreadable);
  EXPECT_EQ(answers, (std::vector<std::pair<bool, bool>>{
                         {true, true}, {false, false}, {false, true}, {false, true}, {false, false}, {false, true}}));
}

TEST_F(FileRecords, FailuresAreReturned) {
  // Dropping one table at a time shows that recording fails when just versions is missing, and
  // that the look-ups fail once files is gone too.
  ASSERT_TRUE(db_.exec("DROP TABLE versions"));
  EXPECT_FALSE(upsert_scanned_file(db_, "/w/a.txt", "sha", 1, 1, std::nullopt, std::nullopt));
  ASSERT_TRUE(db_.exec("DROP TABLE files"));
  EXPECT_FALSE(is_unchanged(db_, "/w/a.txt", 1, 1));
  EXPECT_FALSE(file_by_path(db_, "/w/a.txt"));
  EXPECT_FALSE(list_files(db_));
}

TEST_F(FileRecords, AFailedStatementRollsTheWholeRecordingBack) {
  record("/w/a.txt", "sha-1");
  // The version goes in first; the file row's write then fails.
  ASSERT_TRUE(db_.exec("CREATE TEMP TRIGGER refuse_files BEFORE INSERT ON files BEGIN SELECT RAISE(FAIL, 'full'); END;"
                       "CREATE TEMP TRIGGER refuse_updates BEFORE UPDATE ON files BEGIN SELECT RAISE(FAIL, 'full'); END;"));
  // A new path meets the insert trigger and a known path the update trigger, so both ways of
  // writing the file row are made to fail. RAISE(FAIL) stops the statement but neither ends the
  // transaction nor undoes earlier work, so the recording has to roll back by itself.
  EXPECT_FALSE(upsert_scanned_file(db_, "/w/b.txt", "sha-2", 10, 1000, std::nullopt, std::nullopt));
  EXPECT_FALSE(upsert_scanned_file(db_, "/w/a.txt", "sha-3", 10, 1000, std::nullopt, std::nullopt));
  // One version and one file are left, both from the first recording; sha-2 and sha-3 left
  // nothing.
  EXPECT_EQ(db_.query_int64("SELECT COUNT(*) FROM versions").value(), 1);
  EXPECT_EQ(db_.query_int64("SELECT COUNT(*) FROM files").value(), 1);
  // SQLite reports 0 here while a transaction is open. One left open would draw later writes into
  // the failed recording.
  EXPECT_FALSE(sqlite3_get_autocommit(db_.get()) == 0);
}

// Builds a batch entry with the same text as key and shown path, so callers pass paths that are
// already lower case. Size 10 and time 1000 match what record() stores, which the move in the
// batch test relies on.
ScannedFile scanned(const std::string& key, const std::string& sha, std::optional<std::string> day = std::nullopt,
                    std::optional<std::int64_t> created = std::nullopt) {
  return ScannedFile{key, key, sha, 10, 1000, created, std::move(day)};
}

// One file's failure in a batch undoes that file alone; the statements it shares with the others
// carry nothing of it, nor of the file before, into the next.
TEST_F(FileRecords, ABatchRecordsEachFileAllOrNothing) {
  // This row, marked gone, is what /w/there.txt must be matched with later in the batch.
  record("/w/moved.txt", "sha-moved");
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 5"));
  // The version goes in first; the file row's write then fails for this path only.
  ASSERT_TRUE(db_.exec("CREATE TEMP TRIGGER refuse_b BEFORE INSERT ON files WHEN NEW.path = '/w/b.txt' "
                       "BEGIN SELECT RAISE(FAIL, 'full'); END;"));
  // The order matters: a.txt brings a day and a creation time, b.txt fails, and c.txt has neither
  // value, so anything left bound in a shared statement would end up in its row. d.txt does the
  // same check after the move.
  const std::vector<ScannedFile> files = {scanned("/w/a.txt", "sha-a", "2026-05-10", 900), scanned("/w/b.txt", "sha-b"),
                                          scanned("/w/c.txt", "sha-c"), scanned("/w/there.txt", "sha-moved"),
                                          scanned("/w/d.txt", "sha-d", "2026-05-11")};
  auto outcome = record_scanned_batch(db_, files, std::chrono::hours(1));
  ASSERT_TRUE(outcome) << outcome.error().text();
  // The failed file counts as taken but not as recorded: 5 against 4.
  EXPECT_EQ(outcome->taken, 5u);
  EXPECT_EQ(outcome->recorded, 4u);
  EXPECT_FALSE(sqlite3_get_autocommit(db_.get()) == 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM versions WHERE sha256 = ?1", "sha-b"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM files WHERE path = ?1", "/w/b.txt"), 0);
  EXPECT_EQ(text("SELECT COALESCE(hold_day, 'none') || ' ' || COALESCE(created_unix, 'none') FROM versions "
                 "WHERE sha256 = ?1",
                 "sha-a"),
            "2026-05-10 900");
  // The creation time 900 of a.txt must not appear in the versions recorded after it.
  for (const char* sha : {"sha-c", "sha-d"})
    EXPECT_EQ(count("SELECT COUNT(*) FROM versions WHERE sha256 = ?1 AND created_unix IS NULL", sha), 1) << sha;
  // The count above has shown that the sha-c row exists, so "none" here really means an empty hold
  // day and not a missing row.
  EXPECT_EQ(text("SELECT COALESCE(hold_day, 'none') FROM versions WHERE sha256 = ?1", "sha-c"), "none");
  EXPECT_EQ(text("SELECT COALESCE(hold_day, 'none') FROM versions WHERE sha256 = ?1", "sha-d"), "2026-05-11");
  // The gone file found again at a new path keeps its identity, after a fresh file used the statements.
  EXPECT_EQ(text("SELECT path || ' ' || (gone_unix IS NULL) FROM files WHERE sha256 = ?1", "sha-moved"),
            "/w/there.txt 1");
  // Three rows for a.txt, c.txt and d.txt; the moved file is left out by its fingerprint and b.txt
  // was undone.
  EXPECT_EQ(count("SELECT COUNT(*) FROM files WHERE sha256 <> ?1", "sha-moved"), 3);
}

// A child records new files until it is killed; whatever the moment, no version is left without
// its file row.
TEST_F(FileRecords, AKillDuringRecordingLeavesNoVersionWithoutItsFile) {
  const fs::path file = index_path(dir_.path());
  for (int round = 0; round < 100; ++round) {
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(progress[0]);
      // The child opens a connection of its own, because SQLite does not allow one to be used
      // across a fork.
      auto db = open_index(file);
      for (int i = 0; db; ++i) {
        // Rounds share one index, so the round number is part of the name. Each recording thus has
        // a new path and a new fingerprint and writes both tables.
        const std::string name = std::to_string(round) + "-" + std::to_string(i);
        // On a failure the child leaves the loop and exits, which closes its end of the pipe and
        // lets the parent notice.
        if (!upsert_scanned_file(*db, "/w/" + name + ".txt", "sha-" + name, 10, 1000, std::nullopt, std::nullopt))
          break;
        // One byte per finished recording, so the parent can count them.
        if (::write(progress[1], "x", 1) != 1) break;
      }
      ::_exit(1);
    }
    ::close(progress[1]);
    char seen[64];
    // Runs from 1 to 40 and starts over: round 0 waits for 1 byte, round 39 for 40, round 40 for 1
    // again. This moves the kill to different points of the child's work.
    std::size_t wanted = 1 + static_cast<std::size_t>(round) % 40, got = 0;
    // The parent has closed its writing end, so if the child stops by itself, read returns 0 and
    // the loop ends instead of waiting for ever.
    while (got < wanted) {
      const ssize_t n = ::read(progress[0], seen, std::min(sizeof seen, wanted - got));
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(progress[0]);
    // Checked after the kill and the wait, so that a failing round leaves no child behind.
    ASSERT_EQ(got, wanted) << "the child stopped recording by itself";
  }
  auto db = open_index(file);
  ASSERT_TRUE(db);
  // Looks for versions whose file_id has no row in files, which is what a recording cut in half
  // would leave.
  EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM versions v WHERE NOT EXISTS "
                            "(SELECT 1 FROM files f WHERE f.device_local_file_id = v.file_id)")
                .value(),
            0);
  // Keeps the check above from passing on an empty table. The bytes waited for already stand for
  // 1850 recordings: two full runs of 1 to 40, then 1 to 20.
  EXPECT_GT(db->query_int64("SELECT COUNT(*) FROM files").value(), 30);
}

TEST_F(FileRecords, LookingForAMovedFileUsesTheIndexOfGoneFiles) {
  // Explains the very query text the header provides, so a change to it that loses the index fails
  // here. The plan's readable detail is in column 3.
  auto plan = db_.query("EXPLAIN QUERY PLAN " + std::string(kGoneTwinQuery), "sha-1", 10);
  ASSERT_TRUE(plan) << plan.error().text();
  std::string details;
  while (*plan->step()) details += plan->text(3) + "\n";
  EXPECT_NE(details.find("USING INDEX files_gone_content"), std::string::npos) << details;
}

TEST_F(FileRecords, Lookups) {
  std::string a = record("/w/A.txt", "sha-a");
  std::string b = record("/w/b.txt", "sha-b");
  record("/w/b.txt", "sha-b2");
  // Sets up one row per case: b.txt is newest and has an entity, a.txt has an empty entity but a
  // folder, and the bare row comes with neither, without a display path and without versions.
  ASSERT_TRUE(db_.exec("UPDATE files SET modified_unix = 2000, entity_id = 'ent-b' WHERE path = '/w/b.txt';"
                       "UPDATE files SET entity_id = '', server_folder_id = 'fold' WHERE path = '/w/a.txt';"
                       "UPDATE versions SET registered_by_other = 1 WHERE sha256 = 'sha-b2';"
                       "INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix) "
                       "VALUES ('/w/bare', 'id-bare', 'sha-c', 1, 1000)"));

  auto listing = list_files(db_).value();
  ASSERT_EQ(listing.size(), 3u);
  // Newest modified time first: b.txt with 2000 comes before the two rows with 1000.
  EXPECT_EQ(listing[0].path, "/w/b.txt");
  EXPECT_EQ(listing[0].version_count, 2);
  // The flag was set on the version sha-b2, which is b.txt's current content, and the listing
  // carries it over to the file.
  EXPECT_TRUE(listing[0].registered_by_other);
  EXPECT_EQ(listing[0].entity_id, "ent-b");
  EXPECT_EQ(listing[1].path, "/w/bare");  // same time as a.txt, inserted later
  // Without a stored display path the listing falls back to the key.
  EXPECT_EQ(listing[1].display_path, fs::path("/w/bare"));
  EXPECT_EQ(listing[1].version_count, 0);
  EXPECT_FALSE(listing[1].registered_by_other);
  EXPECT_EQ(listing[2].display_path, fs::path("/w/A.txt"));
  EXPECT_EQ(listing[2].sha256, "sha-a");
  EXPECT_EQ(listing[2].status, "pending");
  EXPECT_EQ(listing[2].modified_unix, 1000);
  // An empty entity id is reported as absent, not as an empty text.
  EXPECT_EQ(listing[2].entity_id, std::nullopt);

  // The pair is the entity id and the folder id, with an empty text for the one that is missing.
  // If neither is set there is no pair at all, as the bare row shows.
  EXPECT_EQ(web_entity_for_path(db_, "/w/B.TXT").value(), (std::pair<std::string, std::string>{"ent-b", ""}));
  EXPECT_EQ(web_entity_for_path(db_, "/w/a.txt").value(), (std::pair<std::string, std::string>{"", "fold"}));
  EXPECT_EQ(web_entity_for_path(db_, "/w/bare").value(), std::nullopt);

  auto live = live_file_by_id(db_, a).value();
  ASSERT_TRUE(live);
  EXPECT_EQ(live->display_path, fs::path("/w/A.txt"));
  EXPECT_EQ(live->sha256, "sha-a");
  EXPECT_EQ(live->size, 10);
  // With the files marked gone, the look-up by id must stop finding them while the one by path
  // still does.
  ASSERT_TRUE(db_.exec("UPDATE files SET gone_unix = 1"));
  EXPECT_EQ(live_file_by_id(db_, a).value(), std::nullopt);
  EXPECT_EQ(live_file_by_id(db_, "no-such-id").value(), std::nullopt);
  EXPECT_TRUE(file_by_path(db_, "/w/b.txt").value());  // gone rows are still found by path
  EXPECT_EQ(b.size(), 36u);
}

TEST(PathComponents, Cases) {
  // Both slashes separate, and empty parts are kept: two leading separators give two empty parts,
  // and a trailing one gives an empty last part. A byte that is not valid UTF-8 becomes the
  // replacement character.
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"C:\\Users\\a.txt", {"C:", "Users", "a.txt"}},
      {"C:/Users\\a.txt", {"C:", "Users", "a.txt"}},
      {"\\\\server\\share", {"", "", "server", "share"}},
      {"/home/a/", {"", "home", "a", ""}},
      {"a", {"a"}},
      {"", {""}},
      {"/x\xff", {"", "x\uFFFD"}},
  };
  for (const auto& [path, parts] : cases) EXPECT_EQ(path_components(path), parts) << path;
}

TEST(DisplayPathFor, TakesTheCanonicalFormOnlyWhenItNamesTheSameParts) {
  TempDir dir;
  // The temporary directory may itself lie behind a link. Without resolving it first, the expected
  // paths would differ from the canonical ones in their leading parts.
  fs::path root = fs::canonical(dir.path());
  tavlin::testing::write_file(root / "Documents" / "Report.txt", "r");
  tavlin::testing::write_file(root / "Ärger.txt", "a");
  tavlin::testing::write_file(root / "deep" / "er" / "x.txt", "x");
  // Links stand in for the other names a file system gives one file.
  fs::create_directory_symlink(root / "Documents", root / "DOCUME~1");
  // Needs a file system that tells upper from lower case; otherwise the name is already taken by
  // the real folder.
  fs::create_directory_symlink(root / "Documents", root / "documents");
  fs::create_symlink(root / "Ärger.txt", root / "ärger.txt");
  fs::create_symlink(root / "Documents" / "Report.txt", root / "other.txt");
  fs::create_symlink(root / "deep" / "er" / "x.txt", root / "x.txt");

  // The first three differ from the real name by a short form or by letter case, also outside
  // ASCII, and take the real one. The rest are shown as given, whether they resolve to other
  // names, do not exist or are relative.
  const std::pair<fs::path, fs::path> cases[] = {
      {root / "DOCUME~1" / "Report.txt", root / "Documents" / "Report.txt"},
      {root / "documents" / "Report.txt", root / "Documents" / "Report.txt"},
      {root / "ärger.txt", root / "Ärger.txt"},
      {root / "other.txt", root / "other.txt"},  // another name, no short form
      {root / "x.txt", root / "x.txt"},          // resolves elsewhere with more parts
      {root / "missing.txt", root / "missing.txt"},
      {"relative.txt", "relative.txt"},
  };
  for (const auto& [given, shown] : cases) EXPECT_EQ(display_path_for(given), shown) << given;
}

}  // namespace
}  // namespace tavlin::index
