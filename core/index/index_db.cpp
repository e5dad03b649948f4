#include "core/index/index_db.h"

#include "base/text.h"

namespace tavlin::index {
namespace {

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS files (
  path TEXT PRIMARY KEY,
  device_local_file_id TEXT NOT NULL UNIQUE,
  sha256 TEXT NOT NULL,
  size INTEGER NOT NULL,
  modified_unix INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  status_checked_unix INTEGER
);
CREATE TABLE IF NOT EXISTS orvik_folders (
  path TEXT PRIMARY KEY,
  added_unix INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS watched_folders (
  folder_key TEXT PRIMARY KEY,
  path TEXT NOT NULL,
  path_key TEXT NOT NULL UNIQUE,
  label TEXT NOT NULL,
  added_unix INTEGER NOT NULL
);
CREATE TABLE IF NOT EXISTS versions (
  version_id TEXT PRIMARY KEY,
  file_id TEXT NOT NULL,
  sha256 TEXT NOT NULL,
  size INTEGER NOT NULL,
  modified_unix INTEGER NOT NULL,
  seen_unix INTEGER NOT NULL,
  status TEXT NOT NULL DEFAULT 'pending',
  status_checked_unix INTEGER,
  submitted_unix INTEGER,
  record_id TEXT,
  proven_on TEXT,
  registered_by_other INTEGER NOT NULL DEFAULT 0,
  UNIQUE (file_id, sha256)
);
CREATE INDEX IF NOT EXISTS versions_sha256 ON versions (sha256);
CREATE TABLE IF NOT EXISTS prefs (
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
)sql";

constexpr std::string_view kCheckpointPragma = "PRAGMA wal_autocheckpoint=10000";

struct ColumnUpgrade {
  std::string_view table;
  std::string_view column;
  std::string_view statement;
};

// An empty table marks a step that runs unconditionally (it guards itself with IF NOT EXISTS).
constexpr ColumnUpgrade kUpgrades[] = {
    {"files", "submitted_unix", "ALTER TABLE files ADD COLUMN submitted_unix INTEGER"},
    {"files", "display_path", "ALTER TABLE files ADD COLUMN display_path TEXT"},
    {"files", "entity_id", "ALTER TABLE files ADD COLUMN entity_id TEXT"},
    {"files", "server_folder_id", "ALTER TABLE files ADD COLUMN server_folder_id TEXT"},
    {"files", "also_in", "ALTER TABLE files ADD COLUMN also_in TEXT"},
    {"files", "withdrawal_id", "ALTER TABLE files ADD COLUMN withdrawal_id TEXT"},
    {"versions", "created_unix", "ALTER TABLE versions ADD COLUMN created_unix INTEGER"},
    {"versions", "hold_day", "ALTER TABLE versions ADD COLUMN hold_day TEXT"},
    {"versions", "attempts", "ALTER TABLE versions ADD COLUMN attempts INTEGER NOT NULL DEFAULT 0"},
    {"versions", "retry_at", "ALTER TABLE versions ADD COLUMN retry_at INTEGER"},
    {"", "", "CREATE TABLE IF NOT EXISTS unreadable (path TEXT PRIMARY KEY, seen_unix INTEGER NOT NULL)"},
    {"files", "gone_unix", "ALTER TABLE files ADD COLUMN gone_unix INTEGER"},
    {"files", "retired_unix", "ALTER TABLE files ADD COLUMN retired_unix INTEGER"},
    // Move detection looks for a gone file by content; without it every new file scans every row.
    {"", "", "CREATE INDEX IF NOT EXISTS files_gone_content ON files (sha256, size) WHERE gone_unix IS NOT NULL"},
    // A file's record is also found by its display path when it moves; without it each move scans every row.
    {"", "", "CREATE INDEX IF NOT EXISTS files_display_path ON files (display_path)"},
    // A proof's answer updates the files of its fingerprint; without it each answer scans every row.
    {"", "", "CREATE INDEX IF NOT EXISTS files_sha256 ON files (sha256)"},
    // The send step reads the unsent versions every few seconds; without it it reads every sent row
    // twice. The held-version prune finds a file's later versions of the day by the file's versions.
    {"", "", "CREATE INDEX IF NOT EXISTS versions_unsent ON versions (submitted_unix) WHERE submitted_unix IS NULL"},
    // A second index of the unsent versions made every new version cost one more b-tree write.
    {"", "", "DROP INDEX IF EXISTS versions_unsent_held"},
    // The status poll asks after the sent versions still pending; once all are proven it reads nothing.
    {"", "",
     "CREATE INDEX IF NOT EXISTS versions_pending ON versions (sha256)"
     " WHERE status = 'pending' AND submitted_unix IS NOT NULL"},
};

// One IMMEDIATE transaction: a second opener waits for the first one's commit (the busy time-out),
// then finds every column in place; checking and altering apart would let both add the same column.
IndexResult<void> upgrade_schema(const Connection& db) {
  return in_transaction(
      db,
      [&db]() -> IndexResult<void> {
        if (auto schema = db.exec(kSchema); !schema) return std::unexpected(schema.error());
        for (const auto& upgrade : kUpgrades) {
          auto step = upgrade.table.empty() ? db.exec(upgrade.statement)
                                            : ensure_column(db, upgrade.table, upgrade.column, upgrade.statement);
          if (!step) return std::unexpected(step.error());
        }
        if (auto backfill = backfill_versions(db); !backfill) return std::unexpected(backfill.error());
        return repair_not_queued(db);
      },
      TransactionKind::Immediate);
}

}  // namespace

std::filesystem::path index_path(const std::filesystem::path& folder) { return folder / "local-index.sqlite3"; }

std::filesystem::path view_links_path(const std::filesystem::path& folder) { return folder / "view-links.json"; }

IndexResult<void> ensure_column(const Connection& db, std::string_view table, std::string_view column,
                                std::string_view statement) {
  auto present = db.query_int64("SELECT 1 FROM pragma_table_info(?1) WHERE name = ?2", table, column);
  if (!present) return std::unexpected(present.error());
  if (*present) return {};
  return db.exec(statement);
}

IndexResult<void> backfill_versions(const Connection& db) {
  auto done = db.execute(R"sql(
INSERT OR IGNORE INTO versions
  (version_id, file_id, sha256, size, modified_unix, seen_unix, status, status_checked_unix, submitted_unix)
SELECT f.device_local_file_id, f.device_local_file_id, f.sha256, f.size, f.modified_unix,
       COALESCE(f.submitted_unix, f.modified_unix),
       CASE WHEN f.status = 'not_queued' AND f.submitted_unix IS NOT NULL THEN 'pending' ELSE f.status END,
       f.status_checked_unix, f.submitted_unix
FROM files f
WHERE NOT EXISTS (SELECT 1 FROM versions v WHERE v.file_id = f.device_local_file_id))sql");
  if (!done) return std::unexpected(done.error());
  return {};
}

IndexResult<void> repair_not_queued(const Connection& db) {
  auto versions = db.execute(
      "UPDATE versions SET status = 'pending', status_checked_unix = NULL "
      "WHERE status = 'not_queued' AND submitted_unix IS NOT NULL");
  if (!versions) return std::unexpected(versions.error());
  auto files = db.execute(
      "UPDATE files SET status = 'pending', status_checked_unix = NULL "
      "WHERE status = 'not_queued' AND sha256 IN "
      "(SELECT sha256 FROM versions WHERE status = 'pending' AND submitted_unix IS NOT NULL)");
  if (!files) return std::unexpected(files.error());
  return {};
}

IndexResult<Connection> open_index(const std::filesystem::path& file) {
  if (!is_valid_utf8(file.native())) {
    return std::unexpected(IndexError{SQLITE_CANTOPEN, "index path is not valid Unicode"});
  }
  auto db = Connection::open_wal(file);
  if (!db) return db;
  // A scan's commits rewrite nearly the same pages (its indexes are on random keys); checkpointing
  // every 1,000 pages, SQLite's default, copied and synced each of them again every second batch.
  // A checkpoint changes nothing of what is committed, so fewer of them risk no data.
  if (auto r = db->exec(kCheckpointPragma); !r) return std::unexpected(r.error());
  if (auto upgraded = upgrade_schema(*db); !upgraded) return std::unexpected(upgraded.error());
  return db;
}

}  // namespace tavlin::index
