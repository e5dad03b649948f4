/*
 * Wraps SQLite for a store of keys and values: a connection, prepared statements and a transaction
 * that rolls back unless it was committed. HiveFile::open sets up the connection and creates the
 * tables, then prepare gives statements that are bound, stepped and read column by column.
 * Failures come back as a HiveDbError with SQLite's code and text.
 */
#include "platform/hive_file.h"

namespace tavlin::platform {

namespace {

// Keys form a tree of rows; the hive's root key is row 1. `seq` moves when the key's values or its
// direct subkeys change, `tree_seq` when anything at or below it changes; both take the hive's
// change counter, which the change notification polls. Values keep their creation order by id.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS keys (
  id INTEGER PRIMARY KEY,
  parent INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  seq INTEGER NOT NULL DEFAULT 0,
  tree_seq INTEGER NOT NULL DEFAULT 0,
  UNIQUE (parent, fold));
CREATE TABLE IF NOT EXISTS vals (
  id INTEGER PRIMARY KEY,
  key INTEGER NOT NULL,
  name TEXT NOT NULL,
  fold TEXT NOT NULL,
  type INTEGER NOT NULL,
  data BLOB NOT NULL,
  UNIQUE (key, fold));
CREATE TABLE IF NOT EXISTS meta (name TEXT PRIMARY KEY, value INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS hooks (
  kind TEXT NOT NULL,
  path TEXT NOT NULL,
  name TEXT,
  access INTEGER NOT NULL DEFAULT 0,
  code INTEGER NOT NULL DEFAULT 0);
INSERT OR IGNORE INTO keys (id, parent, name, fold) VALUES (1, 0, '', '');
INSERT OR IGNORE INTO meta (name, value) VALUES ('counter', 0);
)sql";

}  // namespace

HiveDbError HiveStatement::error(int code) const {
  // Without a connection to ask, the text is SQLite's general one for the code.
  sqlite3* db = sqlite3_db_handle(stmt_.get());
  return {code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

HiveDbResult<void> HiveStatement::bind(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_.get(), index, value);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

HiveDbResult<void> HiveStatement::bind(int index, std::string_view text) {
  // SQLITE_TRANSIENT makes SQLite copy the text at once, so the caller's buffer may go before the
  // statement runs. The length is passed, so no closing zero is needed.
  int rc = sqlite3_bind_text64(stmt_.get(), index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

HiveDbResult<void> HiveStatement::bind_blob(int index, std::span<const std::uint8_t> bytes) {
  // A zero-length blob must still be a blob, not NULL.
  static const std::uint8_t kEmpty = 0;
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  int rc = sqlite3_bind_blob64(stmt_.get(), index, data, bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

// True means a row is ready for the column readers, false that the statement has finished.
HiveDbResult<bool> HiveStatement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error(rc));
}

// For statements whose rows don't matter: it steps to the end and drops any rows on the way.
HiveDbResult<void> HiveStatement::run() {
  while (true) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

std::int64_t HiveStatement::int64(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

std::string HiveStatement::text(int column) const {
  const auto* p = sqlite3_column_text(stmt_.get(), column);
  // Asked after the text, because sqlite3_column_text may convert the value and so change its
  // length in bytes.
  int n = sqlite3_column_bytes(stmt_.get(), column);
  return p ? std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)) : std::string();
}

std::vector<std::uint8_t> HiveStatement::blob(int column) const {
  const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
  int n = sqlite3_column_bytes(stmt_.get(), column);
  // SQLite gives a null pointer for a zero-length blob as well as for NULL, so both read back as
  // an empty vector.
  return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
}

HiveDbError HiveFile::error(int code) const { return {code, db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(code)}; }

HiveDbResult<HiveFile> HiveFile::open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  // NOMUTEX leaves out SQLite's lock on the connection, so two threads must not use one HiveFile
  // at the same time.
  int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  // Owned before the result is checked: SQLite usually hands out a connection even when opening
  // fails, and it holds the error text.
  HiveFile hive(raw);
  if (rc != SQLITE_OK) return std::unexpected(hive.error(rc));
  // The busy time-out first: switching a fresh file to WAL takes a lock another process may hold.
  sqlite3_busy_timeout(raw, 5000);
  if (auto done = hive.exec("PRAGMA journal_mode=WAL"); !done) return std::unexpected(done.error());
  if (auto done = hive.exec("PRAGMA synchronous=NORMAL"); !done) return std::unexpected(done.error());
  auto tx = HiveTransaction::begin(hive);
  if (!tx) return std::unexpected(tx.error());
  // Runs at each open. IF NOT EXISTS and OR IGNORE leave existing tables and rows as they are, and
  // the transaction keeps another process from seeing half the tables.
  if (auto done = hive.exec(kSchema); !done) return std::unexpected(done.error());
  if (auto done = tx->commit(); !done) return std::unexpected(done.error());
  return hive;
}

HiveDbResult<HiveStatement> HiveFile::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Compiles only the first statement in the text. Use exec for several at once.
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
  HiveStatement owned(stmt);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return owned;
}

HiveDbResult<void> HiveFile::exec(const char* sql) {
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), sql, nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    // The text is copied into the error before SQLite's own buffer is freed.
    HiveDbError e{rc, message ? message : sqlite3_errstr(rc)};
    sqlite3_free(message);
    return std::unexpected(e);
  }
  return {};
}

HiveDbResult<HiveTransaction> HiveTransaction::begin(HiveFile& file) {
  // IMMEDIATE takes the write lock now, so a transaction that reads first can't fail later when it
  // turns to writing. If another connection holds the lock, this waits up to the 5000 ms set in
  // open.
  if (auto done = file.exec("BEGIN IMMEDIATE"); !done) return std::unexpected(done.error());
  return HiveTransaction(file);
}

HiveTransaction::~HiveTransaction() {
  // A destructor can't return an error, so the result is dropped.
  if (file_) (void)file_->exec("ROLLBACK");
}

HiveDbResult<void> HiveTransaction::commit() {
  auto done = file_->exec("COMMIT");
  // Cleared only on success. After a failed COMMIT, for instance a busy one, the destructor still
  // rolls back.
  if (done) file_ = nullptr;
  return done;
}

}  // namespace tavlin::platform
