/*
 * Checks what opening the index does to its file: building the schema, upgrading an older one,
 * filling in missing versions, requeuing sent ones and refusing unusable paths. The upgrade tests
 * prepare a file through one connection, let it go out of scope, and open the file again with
 * open_index. Column lists, object names and a text dump then show whether the outcome is right
 * and whether a further open changes anything. One test opens the same file from several threads
 * at once, because the upgrade has to hold when openers race.
 */
#include "core/index/index_db.h"

#include <gtest/gtest.h>

#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "testing/temp_dir.h"

namespace tavlin::index {
namespace {

using tavlin::testing::TempDir;

// The index as the very first release created it, before any column was added.
constexpr const char* kFirstSchema = R"sql(
CREATE TABLE files (path TEXT PRIMARY KEY, device_local_file_id TEXT NOT NULL UNIQUE, sha256 TEXT NOT NULL,
  size INTEGER NOT NULL, modified_unix INTEGER NOT NULL, status TEXT NOT NULL DEFAULT 'pending',
  status_checked_unix INTEGER);
CREATE TABLE orvik_folders (path TEXT PRIMARY KEY, added_unix INTEGER NOT NULL);
CREATE TABLE watched_folders (folder_key TEXT PRIMARY KEY, path TEXT NOT NULL, path_key TEXT NOT NULL UNIQUE,
  label TEXT NOT NULL, added_unix INTEGER NOT NULL);
CREATE TABLE versions (version_id TEXT PRIMARY KEY, file_id TEXT NOT NULL, sha256 TEXT NOT NULL,
  size INTEGER NOT NULL, modified_unix INTEGER NOT NULL, seen_unix INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending', status_checked_unix INTEGER, submitted_unix INTEGER, record_id TEXT,
  proven_on TEXT, registered_by_other INTEGER NOT NULL DEFAULT 0, UNIQUE (file_id, sha256));
CREATE INDEX versions_sha256 ON versions (sha256);
CREATE TABLE prefs (key TEXT PRIMARY KEY, value TEXT NOT NULL);
)sql";

// Names come in table order (cid), so comparing them with the lists below also checks the order in
// which the upgrades append columns.
std::vector<std::string> column_names(const Connection& db, const std::string& table) {
  std::vector<std::string> names;
  auto stmt = db.query("SELECT name FROM pragma_table_info(?1) ORDER BY cid", table);
  while (stmt && *stmt->step()) names.push_back(stmt->text(0));
  return names;
}

// Names starting with sqlite_ are left out because SQLite makes such indexes itself for PRIMARY
// KEY and UNIQUE. Sorting is by name and not by type, so tables and indexes are mixed in the
// expected list.
std::vector<std::string> schema_objects(const Connection& db) {
  std::vector<std::string> names;
  auto stmt = db.query("SELECT type || ' ' || name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY name");
  while (stmt && *stmt->step()) names.push_back(stmt->text(0));
  return names;
}

// Every row of the tables that open_index may touch, as text, for before/after comparisons.
std::string dump(const Connection& db) {
  std::string out;
  // quote() turns NULL into the text NULL. Without it, a single NULL column would make the whole
  // joined row NULL and hide the other values from the comparison.
  for (const char* sql : {"SELECT sql FROM sqlite_master ORDER BY name",
                          "SELECT quote(path) || quote(device_local_file_id) || quote(status) || "
                          "quote(status_checked_unix) FROM files ORDER BY path",
                          "SELECT quote(version_id) || quote(file_id) || quote(status) || quote(seen_unix) || "
                          "quote(status_checked_unix) || quote(submitted_unix) FROM versions ORDER BY version_id"}) {
    auto stmt = db.query(sql);
    while (stmt && *stmt->step()) out += stmt->text(0) + "\n";
  }
  return out;
}

// The first seven are in the CREATE TABLE statement; the other eight follow in the order of the
// upgrade steps, since ADD COLUMN appends at the end. A new upgrade step for this table needs its
// column added here too.
const std::vector<std::string> kFileColumns = {
    "path",           "device_local_file_id", "sha256",    "size",          "modified_unix",
    "status",         "status_checked_unix",  "submitted_unix", "display_path", "entity_id",
    "server_folder_id", "also_in",            "withdrawal_id", "gone_unix",   "retired_unix"};
// Twelve columns from the CREATE TABLE statement, then the four that the upgrade steps add.
const std::vector<std::string> kVersionColumns = {
    "version_id",  "file_id",   "sha256",   "size",     "modified_unix",       "seen_unix",
    "status",      "status_checked_unix",   "submitted_unix", "record_id", "proven_on", "registered_by_other",
    "created_unix", "hold_day", "attempts", "retry_at"};

TEST(IndexDb, PathsLieInTheGivenFolder) {
  // The folder need not exist, as the two functions just join names and do not touch the disk.
  EXPECT_EQ(index_path("/data"), std::filesystem::path("/data/local-index.sqlite3"));
  EXPECT_EQ(view_links_path("/data"), std::filesystem::path("/data/view-links.json"));
}

TEST(IndexDb, FreshOpenCreatesTheCurrentSchema) {
  TempDir dir;
  auto db = open_index(index_path(dir.path()));
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(schema_objects(*db),
            (std::vector<std::string>{"table files", "index files_display_path", "index files_gone_content",
                                      "index files_sha256", "table orvik_folders", "table prefs", "table unreadable",
                                      "table versions", "index versions_pending", "index versions_sha256", "index versions_unsent",
                                      "table watched_folders"}));
  EXPECT_EQ(column_names(*db, "files"), kFileColumns);
  EXPECT_EQ(column_names(*db, "versions"), kVersionColumns);
  EXPECT_EQ(db->query_text("PRAGMA journal_mode").value(), "wal");
  // SQLite keeps this setting per connection, unlike the journal mode, which is stored in the
  // file. It therefore has to be set on each open.
  EXPECT_EQ(db->query_int64("PRAGMA wal_autocheckpoint").value(), 10000);
}

// An index made before the unsent versions had one index of their own opens without the second.
TEST(IndexDb, AnOlderSecondIndexOfUnsentVersionsIsDropped) {
  TempDir dir;
  auto file = index_path(dir.path());
  {
    auto db = open_index(file);
    ASSERT_TRUE(db) << db.error().text();
    // Puts the old index back by hand, since the open just before has already run the step that
    // drops it.
    ASSERT_TRUE(db->exec(
        "CREATE INDEX versions_unsent_held ON versions (file_id, hold_day) WHERE submitted_unix IS NULL"));
  }
  auto db = open_index(file);
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM sqlite_schema WHERE name = 'versions_unsent_held'").value(), 0);
}

TEST(IndexDb, UpgradesAnIndexWithOnlyTheFirstSchema) {
  TempDir dir;
  auto file = index_path(dir.path());
  {
    // Opened with Connection::open and not open_index, so no upgrade runs and the file holds the
    // first schema alone.
    auto old = Connection::open(file);
    ASSERT_TRUE(old);
    ASSERT_TRUE(old->exec(kFirstSchema));
    // Only /w/b.txt gets a version row, so the backfill has exactly one file to serve, /w/a.txt.
    ASSERT_TRUE(old->exec(
        "INSERT INTO files VALUES ('/w/a.txt', 'id-a', 'sha-a', 10, 1000, 'proven', 1200);"
        "INSERT INTO files VALUES ('/w/b.txt', 'id-b', 'sha-b', 20, 2000, 'pending', NULL);"
        "INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix) "
        "VALUES ('id-b', 'id-b', 'sha-b', 20, 2000, 2100);"));
  }
  auto db = open_index(file);
  ASSERT_TRUE(db) << db.error().text();
  EXPECT_EQ(column_names(*db, "files"), kFileColumns);
  EXPECT_EQ(column_names(*db, "versions"), kVersionColumns);
  EXPECT_EQ(column_names(*db, "unreadable"), (std::vector<std::string>{"path", "seen_unix"}));
  // The row is older than the column and reads 0 through the column's default; SQLite demands a
  // non-null default when it adds a NOT NULL column.
  EXPECT_EQ(db->query_int64("SELECT attempts FROM versions WHERE version_id = 'id-b'").value(), 0);

  // The file without versions gains exactly one, made from the file row.
  auto stmt = db->query(
      "SELECT version_id, sha256, size, modified_unix, seen_unix, status, status_checked_unix, submitted_unix "
      "FROM versions WHERE file_id = 'id-a'");
  ASSERT_TRUE(stmt);
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->text(0), "id-a");
  EXPECT_EQ(stmt->text(1), "sha-a");
  EXPECT_EQ(stmt->int64(2), 10);
  EXPECT_EQ(stmt->int64(3), 1000);
  // The seen time is the submitted time or, without one, the modified time. The submitted_unix
  // column was only just added to files and is NULL here, so 1000 is used.
  EXPECT_EQ(stmt->int64(4), 1000);
  EXPECT_EQ(stmt->text(5), "proven");
  EXPECT_EQ(stmt->int64(6), 1200);
  EXPECT_TRUE(stmt->is_null(7));
  EXPECT_FALSE(*stmt->step());
  EXPECT_EQ(db->query_int64("SELECT COUNT(*) FROM versions").value(), 2);

  // A second open finds nothing to do.
  std::string before = dump(*db);
  // SQLite raises schema_version with each schema change, so an equal number after the next open
  // means that no create, alter or drop took effect.
  auto schema_version = db->query_int64("PRAGMA schema_version").value();
  auto again = open_index(file);
  ASSERT_TRUE(again);
  // Counts the rows this connection inserted, updated or deleted since it was opened, which covers
  // the backfill and the repair.
  EXPECT_EQ(sqlite3_total_changes64(again->get()), 0);
  EXPECT_EQ(again->query_int64("PRAGMA schema_version").value(), schema_version);
  EXPECT_EQ(dump(*again), before);
}

TEST(IndexDb, SeveralFirstOpensAtOnceAllSucceed) {
  constexpr int kThreads = 6;
  // Two starting points: no file at all, where the threads also race to create it, and a file with
  // the first schema, where they race to add the columns.
  for (const bool first_schema_only : {false, true}) {
    // Whether the opens really overlap depends on timing, so the race is run several times, with a
    // new folder for each round.
    for (int round = 0; round < 4; ++round) {
      TempDir dir;
      auto file = index_path(dir.path());
      if (first_schema_only) {
        // The WAL mode stays in the file after this connection closes, so the threads find it set,
        // with the column upgrades still to be done.
        auto old = Connection::open_wal(file);
        ASSERT_TRUE(old);
        ASSERT_TRUE(old->exec(kFirstSchema));
      }
      // Holds the threads until the last one has arrived, so that the opens start as close
      // together as possible.
      std::latch start(kThreads);
      // Each thread writes only to its own slot, so no lock is needed, and the slots are read
      // after the joins.
      std::vector<std::string> failures(kThreads);
      std::vector<std::thread> threads;
      for (int i = 0; i < kThreads; ++i) {
        // The index is captured by value because the loop changes i while the threads are running.
        threads.emplace_back([&, i] {
          start.arrive_and_wait();
          auto db = open_index(file);
          if (!db) failures[i] = db.error().text();
        });
      }
      for (auto& thread : threads) thread.join();
      for (const auto& failure : failures) EXPECT_EQ(failure, "") << "first schema only: " << first_schema_only;
      auto db = open_index(file);
      ASSERT_TRUE(db);
      EXPECT_EQ(column_names(*db, "files"), kFileColumns);
      EXPECT_EQ(column_names(*db, "versions"), kVersionColumns);
    }
  }
}

TEST(IndexDb, BackfillAndRepairRequeueSentNotQueuedVersions) {
  TempDir dir;
  auto file = index_path(dir.path());
  {
    // This open creates the schema and finds no files. The rows are inserted after its backfill
    // and repair have run, so it is the next open that handles them.
    auto db = open_index(file);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec(R"sql(
-- sent but left not_queued, no version yet: backfilled as pending, seen when it was sent
INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, submitted_unix)
  VALUES ('/w/sent', 'id-sent', 'sha-sent', 1, 100, 'not_queued', 150);
-- never sent, not_queued: backfilled as it is
INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status)
  VALUES ('/w/unsent', 'id-unsent', 'sha-unsent', 1, 200, 'not_queued');
-- a sent not_queued version and its file
INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, status_checked_unix)
  VALUES ('/w/asked', 'id-asked', 'sha-asked', 1, 300, 'not_queued', 310);
INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status, status_checked_unix,
  submitted_unix) VALUES ('id-asked', 'id-asked', 'sha-asked', 1, 300, 300, 'not_queued', 310, 305);
-- a not_queued version that was never sent, and its file
INSERT INTO files (path, device_local_file_id, sha256, size, modified_unix, status, status_checked_unix)
  VALUES ('/w/waiting', 'id-waiting', 'sha-waiting', 1, 400, 'not_queued', 410);
INSERT INTO versions (version_id, file_id, sha256, size, modified_unix, seen_unix, status, status_checked_unix)
  VALUES ('id-waiting', 'id-waiting', 'sha-waiting', 1, 400, 400, 'not_queued', 410);
)sql"));
  }
  auto db = open_index(file);
  ASSERT_TRUE(db);
  // Joins the columns into one string with a dash for NULL, so that an expectation shows the
  // complete state; a version without a row reads as missing.
  auto version = [&](const char* id) {
    auto stmt = db->query("SELECT status || ' ' || seen_unix || ' ' || COALESCE(status_checked_unix, '-') || ' ' || "
                          "COALESCE(submitted_unix, '-') FROM versions WHERE version_id = ?1",
                          id);
    return stmt && *stmt->step() ? stmt->text(0) : std::string("missing");
  };
  auto file_status = [&](const char* path) {
    auto stmt = db->query("SELECT status || ' ' || COALESCE(status_checked_unix, '-') FROM files WHERE path = ?1", path);
    return stmt && *stmt->step() ? stmt->text(0) : std::string("missing");
  };
  // The backfill turns a sent not_queued file into a pending version, and the seen time is the
  // submitted 150, not the modified 100.
  EXPECT_EQ(version("id-sent"), "pending 150 - 150");
  EXPECT_EQ(version("id-unsent"), "not_queued 200 - -");
  // The repair sets the status back to pending and clears the check time 310, while the submitted
  // time 305 stays.
  EXPECT_EQ(version("id-asked"), "pending 300 - 305");
  // The file row follows its version through the shared sha256, so the repair has to update the
  // versions before the files.
  EXPECT_EQ(file_status("/w/asked"), "pending -");
  // Without a submitted time nothing is requeued, and the check time 410 stays as well.
  EXPECT_EQ(version("id-waiting"), "not_queued 400 410 -");
  EXPECT_EQ(file_status("/w/waiting"), "not_queued 410");

  auto again = open_index(file);
  ASSERT_TRUE(again);
  // Two versions were inserted above and two were backfilled. A further open adds none, as each
  // file now has one.
  EXPECT_EQ(again->query_int64("SELECT COUNT(*) FROM versions").value(), 4);
}

TEST(IndexDb, RefusesAPathThatIsNotUnicode) {
  TempDir dir;
  // The byte 0xff cannot occur in UTF-8. The check comes before SQLite is called, which is why no
  // file is left behind.
  auto db = open_index(dir / "bad-\xff.sqlite3");
  ASSERT_FALSE(db);
  EXPECT_FALSE(std::filesystem::exists(dir / "bad-\xff.sqlite3"));
}

TEST(IndexDb, OpenFailureIsReturned) {
  TempDir dir;
  // SQLite creates a missing file but not a missing folder, and its own error code reaches the
  // caller unchanged.
  auto db = open_index(dir / "missing-folder" / "local-index.sqlite3");
  ASSERT_FALSE(db);
  EXPECT_EQ(db.error().code, SQLITE_CANTOPEN);
}

}  // namespace
}  // namespace tavlin::index
