/*
 * Carries out each store operation as one or two SQL statements on the connection that
 * open_sync_db prepares. A failure comes back as the SqlError of the step that failed, and a
 * missing row is a normal empty answer. Rows are read through helpers that check each column's
 * stored type, except in the bulk stamp listing. Only entry_replace and the upgrade of the upload
 * table open a transaction here; the other operations with two statements run the second only when
 * the first worked.
 */
#include "core/sync/sync_db.h"

#include <utility>

#include "base/sha256.h"
#include "core/index/path_keys.h"

namespace tavlin::sync {

namespace {

// Runs on every open, so each statement must do no harm when repeated. A column added to a CREATE
// TABLE here would not reach a database that already has the table, which is why add_upload_stamp
// adds two columns separately, for new databases too. The index on entity_id is not unique:
// several paths may carry one entity.
constexpr std::string_view kSchema =
    "CREATE TABLE IF NOT EXISTS sync_entries (rel TEXT PRIMARY KEY, entity_id TEXT NOT NULL, version INTEGER NOT "
    "NULL, sha TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL);\n"
    "DROP INDEX IF EXISTS sync_entries_entity;\n"
    "CREATE INDEX IF NOT EXISTS sync_entries_entity_ix ON sync_entries (entity_id);\n"
    "CREATE TABLE IF NOT EXISTS sync_sent (rel TEXT PRIMARY KEY, entity_id TEXT NOT NULL, version INTEGER NOT NULL, "
    "sha TEXT NOT NULL, size INTEGER NOT NULL, mtime INTEGER NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS sync_folders (rel TEXT PRIMARY KEY);\n"
    "CREATE TABLE IF NOT EXISTS sync_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS sync_uploads (rel TEXT NOT NULL, sha TEXT NOT NULL, token TEXT NOT NULL, PRIMARY KEY "
    "(rel, sha));\n"
    "CREATE TABLE IF NOT EXISTS sync_attention (rel TEXT PRIMARY KEY, reason TEXT NOT NULL, at INTEGER NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS sync_pending (kind TEXT NOT NULL, rel TEXT NOT NULL, entity_id TEXT NOT NULL, "
    "PRIMARY KEY (kind, rel));\n"
    "CREATE TABLE IF NOT EXISTS sync_stamping (rel TEXT PRIMARY KEY, sha TEXT NOT NULL, size INTEGER NOT NULL, mtime "
    "INTEGER NOT NULL);\n"
    "CREATE TABLE IF NOT EXISTS sync_conflicts (rel TEXT PRIMARY KEY, web_copy TEXT NOT NULL)";

// Tokens kept before the file's stamp was kept with them have none, and are never resumed.
SqlResult<void> add_upload_stamp(const Connection& db) {
  // An immediate transaction takes the write lock before the check. Otherwise two connections
  // opening the same file could both find the column missing, and the second ALTER would fail on a
  // duplicate name.
  return in_transaction(
      db,
      [&db]() -> SqlResult<void> {
        // Looking for mtime_ns alone is enough, as both columns are added in one transaction.
        auto present = db.query_int64("SELECT 1 FROM pragma_table_info('sync_uploads') WHERE name = 'mtime_ns'");
        if (!present) return std::unexpected(present.error());
        if (*present) return {};
        // The new columns are NULL in rows that already exist. In SQL a comparison with NULL is
        // never true, so the look-up in upload_token_get passes over those rows.
        return db.exec("ALTER TABLE sync_uploads ADD COLUMN size INTEGER; "
                       "ALTER TABLE sync_uploads ADD COLUMN mtime_ns INTEGER");
      },
      TransactionKind::Immediate);
}

// The order of these columns is the order entry_from_row reads them by number; change both
// together. The table's name is appended to it.
constexpr std::string_view kEntryColumns = "SELECT rel, entity_id, version, sha, size, mtime FROM ";

const char* type_name(int type) {
  switch (type) {
    case SQLITE_INTEGER: return "integer";
    case SQLITE_FLOAT: return "real";
    case SQLITE_TEXT: return "text";
    case SQLITE_BLOB: return "blob";
    default: return "null";
  }
}

// SQLite does not hold a column to its declared type, and reading a value as another type converts
// it silently: the text "abc" read as an integer gives 0. The type is asked before the value is
// read, since a conversion can change what SQLite reports.
SqlResult<void> expect_type(const Statement& row, int column, int type) {
  int found = sqlite3_column_type(row.get(), column);
  if (found == type) return {};
  return std::unexpected(SqlError{SQLITE_MISMATCH, "invalid column type at index " + std::to_string(column) +
                                                       ": expected " + type_name(type) + ", found " +
                                                       type_name(found)});
}

SqlResult<std::string> text_column(const Statement& row, int column) {
  if (auto t = expect_type(row, column, SQLITE_TEXT); !t) return std::unexpected(t.error());
  return row.text(column);
}

SqlResult<std::int64_t> int_column(const Statement& row, int column) {
  if (auto t = expect_type(row, column, SQLITE_INTEGER); !t) return std::unexpected(t.error());
  return row.int64(column);
}

// Reads columns 0 and 1, so a query using it must select its two texts first. Any further columns,
// as in stamping_all, start at 2.
SqlResult<std::pair<std::string, std::string>> two_texts(const Statement& row) {
  auto first = text_column(row, 0);
  if (!first) return std::unexpected(first.error());
  auto second = text_column(row, 1);
  if (!second) return std::unexpected(second.error());
  return std::pair{std::move(*first), std::move(*second)};
}

// Keeps only success or error and drops the number. A delete that matches no row therefore counts
// as a success.
SqlResult<void> done(const SqlResult<std::int64_t>& changed) {
  if (!changed) return std::unexpected(changed.error());
  return {};
}

// The row of rel in sync_entries or sync_sent, which share their columns.
SqlResult<std::optional<SyncEntry>> entry_in(const SyncStore& store, std::string_view table, std::string_view rel) {
  // A bound parameter cannot stand for a table name, so the name is pasted into the SQL. The
  // callers pass fixed names only; the path itself is bound.
  auto stmt = store.db.query(std::string(kEntryColumns) + std::string(table) + " WHERE rel = ?1", rel);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<SyncEntry>{};
  auto entry = entry_from_row(*stmt);
  if (!entry) return std::unexpected(entry.error());
  return std::optional{std::move(*entry)};
}

// Call this inside a transaction, as entry_replace does: between the two statements the path has
// no entry, and a failed insert would otherwise leave it that way. The size is cast because SQLite
// integers are signed 64-bit; entry_from_row casts it back.
SqlResult<void> delete_then_insert(const SyncStore& store, const SyncEntry& e) {
  if (auto d = store.db.execute("DELETE FROM sync_entries WHERE rel = ?1", e.rel); !d)
    return std::unexpected(d.error());
  return done(store.db.execute(
      "INSERT INTO sync_entries (rel, entity_id, version, sha, size, mtime) VALUES (?1, ?2, ?3, ?4, ?5, ?6)", e.rel,
      e.entity_id, e.version, e.sha, static_cast<std::int64_t>(e.size), e.mtime));
}

}  // namespace

std::string_view pending_kind(bool recycle_local) {
  return recycle_local ? kPendingRecycleLocal : kPendingTrashOnWeb;
}

std::filesystem::path sync_db_path(const std::filesystem::path& data_folder, const std::filesystem::path& tavlin_folder) {
  // The name is the only link between a folder and its database. Changing the key, the hash or the
  // ten digits kept would make an existing database go unfound, and a new one would be created in
  // its place.
  return data_folder / ("sync-state-" + sha256_hex(index::path_key(tavlin_folder)).substr(0, 10) + ".sqlite3");
}

SqlResult<SyncStore> open_sync_db(const std::filesystem::path& file) {
  // SQLite takes a file name that ends at the first NUL, so one inside the path would cut it short
  // and name another file.
  if (file.native().find('\0') != std::string::npos)
    return std::unexpected(SqlError{SQLITE_CANTOPEN, "the path of the sync database holds a NUL character"});
  // WAL with synchronous=NORMAL, as the index: a pass commits entry by entry and must not pay an fsync each.
  auto db = Connection::open_wal(file);
  if (!db) return std::unexpected(db.error());
  // From here on SQLite returns extended codes, the schema's errors included. Their low byte is
  // the plain code: 1555, a primary key violation, & 255 = 19, SQLITE_CONSTRAINT. Compare with
  // plain codes only after masking.
  sqlite3_extended_result_codes(db->get(), 1);
  if (auto r = db->exec(kSchema); !r) return std::unexpected(r.error());
  // Must follow the schema, which creates the sync_uploads table that this step alters.
  if (auto r = add_upload_stamp(*db); !r) return std::unexpected(r.error());
  return SyncStore{std::move(*db)};
}

SqlResult<SyncEntry> entry_from_row(const Statement& row) {
  SyncEntry entry;
  auto rel = text_column(row, 0);
  if (!rel) return std::unexpected(rel.error());
  auto entity = text_column(row, 1);
  if (!entity) return std::unexpected(entity.error());
  auto version = int_column(row, 2);
  if (!version) return std::unexpected(version.error());
  auto sha = text_column(row, 3);
  if (!sha) return std::unexpected(sha.error());
  auto size = int_column(row, 4);
  if (!size) return std::unexpected(size.error());
  auto mtime = int_column(row, 5);
  if (!mtime) return std::unexpected(mtime.error());
  // Built only after all six columns have passed their checks, so a bad column gives an error and
  // never a half-filled entry.
  return SyncEntry{std::move(*rel), std::move(*entity), *version, std::move(*sha), static_cast<std::uint64_t>(*size),
                   *mtime};
}

SqlResult<std::vector<SyncEntry>> entries_all(const SyncStore& store) {
  // Paths compare byte by byte, SQLite's default for text: "B" sorts before "a", and "Docs/a" and
  // "docs/a" are two entries.
  return query_rows(store.db, std::string(kEntryColumns) + "sync_entries ORDER BY rel", entry_from_row);
}

SqlResult<std::int64_t> entries_count(const SyncStore& store) {
  auto count = store.db.query_int64("SELECT COUNT(*) FROM sync_entries");
  if (!count) return std::unexpected(count.error());
  // COUNT(*) gives a row even for an empty table, so the 0 here only covers the optional's type.
  return count->value_or(0);
}

SqlResult<bool> folder_known(const SyncStore& store, std::string_view rel) {
  auto stmt = store.db.query("SELECT 1 FROM sync_folders WHERE rel = ?1", rel);
  if (!stmt) return std::unexpected(stmt.error());
  // Whether there is a row is the whole answer, so the step's result, error included, is passed on
  // as it is.
  return stmt->step();
}

SqlResult<void> sent_upsert(const SyncStore& store, const SyncEntry& e) {
  // "excluded" is the row the insert would have added. Being one statement, this needs no
  // transaction of its own to keep the old row when it fails.
  return done(store.db.execute(
      "INSERT INTO sync_sent (rel, entity_id, version, sha, size, mtime) VALUES (?1, ?2, ?3, ?4, ?5, ?6) ON "
      "CONFLICT(rel) DO UPDATE SET entity_id = excluded.entity_id, version = excluded.version, sha = excluded.sha, "
      "size = excluded.size, mtime = excluded.mtime",
      e.rel, e.entity_id, e.version, e.sha, static_cast<std::int64_t>(e.size), e.mtime));
}

SqlResult<void> stamping_upsert(const SyncStore& store, std::string_view rel, std::string_view sha,
                                std::uint64_t size, std::int64_t mtime) {
  // A path waits at most once: a newer state of the file overwrites the one still waiting.
  return done(store.db.execute(
      "INSERT INTO sync_stamping (rel, sha, size, mtime) VALUES (?1, ?2, ?3, ?4) ON CONFLICT(rel) DO UPDATE SET sha "
      "= excluded.sha, size = excluded.size, mtime = excluded.mtime",
      rel, sha, static_cast<std::int64_t>(size), mtime));
}

SqlResult<std::optional<std::string>> upload_token_get(const SyncStore& store, std::string_view rel,
                                                       std::string_view sha, const UploadStamp& stamp) {
  // All four values must match. A token kept at size 100 and mtime_ns 5000 is not returned once
  // the same bytes are written again at 6000, although rel, sha and size agree. The row stays in
  // the table until it is overwritten or deleted.
  auto stmt = store.db.query(
      "SELECT token FROM sync_uploads WHERE rel = ?1 AND sha = ?2 AND size = ?3 AND mtime_ns = ?4", rel, sha,
      static_cast<std::int64_t>(stamp.size), stamp.mtime_ns);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>{};
  auto token = text_column(*stmt, 0);
  if (!token) return std::unexpected(token.error());
  return std::optional{std::move(*token)};
}

SqlResult<void> attention_upsert(const SyncStore& store, std::string_view rel, std::string_view reason,
                                 std::int64_t at) {
  // The time is overwritten too, which moves the path in attention_all's order: with a at 10 and b
  // at 20, reporting a again at 30 lists b, then a.
  return done(store.db.execute(
      "INSERT INTO sync_attention (rel, reason, at) VALUES (?1, ?2, ?3) ON CONFLICT(rel) DO UPDATE SET reason = "
      "excluded.reason, at = excluded.at",
      rel, reason, at));
}

SqlResult<void> attention_clear(const SyncStore& store, std::string_view rel) {
  // When the second delete fails, the attention row may already be gone. Calling again finishes
  // the work, as deleting an absent row succeeds.
  if (auto a = store.db.execute("DELETE FROM sync_attention WHERE rel = ?1", rel); !a)
    return std::unexpected(a.error());
  return done(store.db.execute("DELETE FROM sync_conflicts WHERE rel = ?1", rel));
}

SqlResult<std::vector<SyncEntry>> entries_with_content(const SyncStore& store, std::string_view sha,
                                                       std::uint64_t size, std::string_view rel) {
  // The path itself is left out, so an empty list means that no other entry has this content. The
  // size is cast just as when it was stored, or the comparison could miss.
  return query_rows(store.db,
                 std::string(kEntryColumns) + "sync_entries WHERE sha = ?1 AND size = ?2 AND rel <> ?3 ORDER BY rel",
                 entry_from_row, sha, static_cast<std::int64_t>(size), rel);
}

SqlResult<std::vector<SyncEntry>> entries_of_entity(const SyncStore& store, std::string_view entity_id) {
  // Gives a list because one entity may stand at several paths; an unknown entity gives an empty
  // one.
  return query_rows(store.db, std::string(kEntryColumns) + "sync_entries WHERE entity_id = ?1 ORDER BY rel", entry_from_row,
                 entity_id);
}

SqlResult<void> upload_tokens_delete(const SyncStore& store, std::string_view rel) {
  // The key is (rel, sha), so a path whose content changed can hold several tokens. With tokens
  // for contents X and Y both go here, while upload_token_delete for X leaves Y.
  return done(store.db.execute("DELETE FROM sync_uploads WHERE rel = ?1", rel));
}

SqlResult<std::optional<std::string>> meta_get(const SyncStore& store, std::string_view key) {
  auto stmt = store.db.query("SELECT value FROM sync_meta WHERE key = ?1", key);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  // No row means the key is not set. A key set to an empty text is different: it comes back as an
  // optional holding "".
  if (!*row) return std::optional<std::string>{};
  auto value = text_column(*stmt, 0);
  if (!value) return std::unexpected(value.error());
  return std::optional{std::move(*value)};
}

SqlResult<std::vector<PendingRow>> pending_list(const SyncStore& store, bool recycle_local) {
  return pending_of_kind(store, pending_kind(recycle_local));
}

SqlResult<std::vector<PendingRow>> pending_of_kind(const SyncStore& store, std::string_view kind) {
  // The kind is not checked, and one without rows gives an empty list. Rows of
  // kPendingRestoreFromWeb are listed through here, since pending_kind can name only the other two
  // kinds.
  return query_rows(
      store.db, "SELECT rel, entity_id FROM sync_pending WHERE kind = ?1 ORDER BY rel",
      [](const Statement& row) -> SqlResult<PendingRow> {
        auto texts = two_texts(row);
        if (!texts) return std::unexpected(texts.error());
        return PendingRow{std::move(texts->first), std::move(texts->second)};
      },
      kind);
}

SqlResult<std::optional<SyncEntry>> sent_get(const SyncStore& store, std::string_view rel) {
  return entry_in(store, "sync_sent", rel);
}

SqlResult<std::vector<StampingRow>> stamping_all(const SyncStore& store) {
  // The columns must stay in this order: two_texts takes the first two, and the size and mtime are
  // read as 2 and 3.
  return query_rows(store.db, "SELECT rel, sha, size, mtime FROM sync_stamping ORDER BY rel",
                 [](const Statement& row) -> SqlResult<StampingRow> {
                   auto texts = two_texts(row);
                   if (!texts) return std::unexpected(texts.error());
                   auto size = int_column(row, 2);
                   if (!size) return std::unexpected(size.error());
                   auto mtime = int_column(row, 3);
                   if (!mtime) return std::unexpected(mtime.error());
                   return StampingRow{std::move(texts->first), std::move(texts->second),
                                      static_cast<std::uint64_t>(*size), *mtime};
                 });
}

SqlResult<std::vector<AttentionRow>> attention_all(const SyncStore& store) {
  return query_rows(store.db, "SELECT rel, reason FROM sync_attention ORDER BY at, rel",
                 [](const Statement& row) -> SqlResult<AttentionRow> {
                   auto texts = two_texts(row);
                   if (!texts) return std::unexpected(texts.error());
                   return AttentionRow{std::move(texts->first), std::move(texts->second)};
                 });
}

SqlResult<std::map<std::string, std::string>> conflicts_all(const SyncStore& store) {
  auto rows = query_rows(store.db, "SELECT rel, web_copy FROM sync_conflicts", two_texts);
  if (!rows) return std::unexpected(rows.error());
  std::map<std::string, std::string> conflicts;
  // The query needs no ORDER BY because the map sorts by path. The path is the table's primary
  // key, so emplace meets no duplicate and drops nothing.
  for (auto& [rel, web_copy] : *rows) conflicts.emplace(std::move(rel), std::move(web_copy));
  return conflicts;
}

SqlResult<void> entry_replace(const SyncStore& store, const SyncEntry& entry) {
  return in_transaction(store.db, [&] { return delete_then_insert(store, entry); });
}

SqlResult<std::optional<SyncEntry>> entry_get(const SyncStore& store, std::string_view rel) {
  return entry_in(store, "sync_entries", rel);
}

SqlResult<EntryStamps> entry_stamps_all(const SyncStore& store) {
  auto stmt = store.db.query("SELECT rel, entity_id, size, mtime FROM sync_entries ORDER BY rel");
  if (!stmt) return std::unexpected(stmt.error());
  EntryStamps stamps;
  // The texts are copied into the block before the next step frees them.
  auto done = for_each_row(*stmt, [&](const Statement& row) {
    // These reads skip the type checks of entry_from_row, so a value of the wrong type does not
    // stop the listing with an error.
    stamps.add(row.text_view(0), row.text_view(1), static_cast<std::uint64_t>(row.int64(2)), row.int64(3));
  });
  // Here done is the local result of the loop, which hides the helper of that name. After a failed
  // step the stamps gathered so far are dropped, and finish() is called only once every row is in.
  if (!done) return std::unexpected(done.error());
  stamps.finish();
  return stamps;
}

SqlResult<void> entry_forget(const SyncStore& store, std::string_view rel) {
  // Only these two tables are touched. The path's rows for stamping, uploads, attention and held
  // deletions have their own delete operations and stay.
  if (auto e = store.db.execute("DELETE FROM sync_entries WHERE rel = ?1", rel); !e) return std::unexpected(e.error());
  return done(store.db.execute("DELETE FROM sync_sent WHERE rel = ?1", rel));
}

SqlResult<void> stamping_delete(const SyncStore& store, std::string_view rel) {
  return done(store.db.execute("DELETE FROM sync_stamping WHERE rel = ?1", rel));
}

SqlResult<void> meta_set(const SyncStore& store, std::string_view key, std::string_view value) {
  // Overwrites the value in place, so setting a key again is no error.
  return done(store.db.execute(
      "INSERT INTO sync_meta (key, value) VALUES (?1, ?2) ON CONFLICT(key) DO UPDATE SET value = excluded.value", key,
      value));
}

SqlResult<void> meta_delete(const SyncStore& store, std::string_view key) {
  // Afterwards meta_get finds no value for the key, which is not the same as setting it to "".
  // Deleting a key that is not set succeeds.
  return done(store.db.execute("DELETE FROM sync_meta WHERE key = ?1", key));
}

SqlResult<void> pending_upsert(const SyncStore& store, std::string_view kind, std::string_view rel,
                               std::string_view entity_id) {
  // The key is (kind, rel), so one path may be held under several kinds at once, while the same
  // kind again takes the new entity_id. REPLACE removes the old row whole; that loses nothing
  // because all three columns are given.
  return done(store.db.execute("INSERT OR REPLACE INTO sync_pending (kind, rel, entity_id) VALUES (?1, ?2, ?3)", kind,
                               rel, entity_id));
}

SqlResult<void> pending_delete(const SyncStore& store, std::string_view kind, std::string_view rel) {
  return done(store.db.execute("DELETE FROM sync_pending WHERE kind = ?1 AND rel = ?2", kind, rel));
}

SqlResult<void> folder_add(const SyncStore& store, std::string_view rel) {
  // Adding a known folder again is ignored and succeeds, so callers need not ask folder_known
  // first.
  return done(store.db.execute("INSERT OR IGNORE INTO sync_folders (rel) VALUES (?1)", rel));
}

SqlResult<void> upload_token_set(const SyncStore& store, std::string_view rel, std::string_view sha,
                                 std::string_view token, const UploadStamp& stamp) {
  // Token and stamp are overwritten together. A new token left beside an older stamp would not be
  // found by upload_token_get for the file as it is now.
  return done(store.db.execute(
      "INSERT INTO sync_uploads (rel, sha, token, size, mtime_ns) VALUES (?1, ?2, ?3, ?4, ?5) "
      "ON CONFLICT(rel, sha) DO UPDATE SET token = excluded.token, size = excluded.size, mtime_ns = excluded.mtime_ns",
      rel, sha, token, static_cast<std::int64_t>(stamp.size), stamp.mtime_ns));
}

SqlResult<void> upload_token_delete(const SyncStore& store, std::string_view rel, std::string_view sha) {
  return done(store.db.execute("DELETE FROM sync_uploads WHERE rel = ?1 AND sha = ?2", rel, sha));
}

SqlResult<bool> conflict_exists(const SyncStore& store, std::string_view rel) {
  auto found = store.db.query_int64("SELECT 1 FROM sync_conflicts WHERE rel = ?1", rel);
  if (!found) return std::unexpected(found.error());
  // The selected 1 carries no meaning; the presence of a row is the answer.
  return found->has_value();
}

}  // namespace tavlin::sync
