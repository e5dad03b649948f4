#include "base/sqlite.h"

namespace tavlin {
namespace {

constexpr int kBusyTimeoutMs = 5000;

}  // namespace

std::string SqlError::text() const {
  return message.empty() ? std::string(sqlite3_errstr(code)) : message;
}

SqlError Statement::error(int code) const {
  sqlite3* db = stmt_ ? sqlite3_db_handle(stmt_.get()) : nullptr;
  return SqlError{code, db ? sqlite3_errmsg(db) : sqlite3_errstr(code)};
}

SqlResult<void> Statement::bind_one(int index, std::int64_t value) {
  int rc = sqlite3_bind_int64(stmt_.get(), index, value);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

SqlResult<void> Statement::bind_one(int index, double value) {
  int rc = sqlite3_bind_double(stmt_.get(), index, value);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

SqlResult<void> Statement::bind_one(int index, std::string_view value) {
  // An empty view may have no data pointer, which SQLite would bind as NULL instead of "".
  const char* data = value.data() ? value.data() : "";
  int rc = sqlite3_bind_text64(stmt_.get(), index, data, value.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

SqlResult<void> Statement::bind_one(int index, std::nullopt_t) {
  int rc = sqlite3_bind_null(stmt_.get(), index);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

SqlResult<void> Statement::bind_one(int index, std::span<const std::uint8_t> bytes) {
  static const std::uint8_t kEmpty = 0;
  const void* data = bytes.empty() ? &kEmpty : bytes.data();
  int rc = sqlite3_bind_blob64(stmt_.get(), index, data, bytes.size(), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

SqlResult<bool> Statement::step() {
  int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  return std::unexpected(error(rc));
}

SqlResult<void> Statement::run() {
  for (;;) {
    auto row = step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return {};
  }
}

SqlResult<void> Statement::reset() {
  int rc = sqlite3_reset(stmt_.get());
  if (rc != SQLITE_OK) return std::unexpected(error(rc));
  return {};
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_.get(), column) == SQLITE_NULL; }

std::int64_t Statement::int64(int column) const { return sqlite3_column_int64(stmt_.get(), column); }

double Statement::real(int column) const { return sqlite3_column_double(stmt_.get(), column); }

std::string Statement::text(int column) const {
  auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_.get(), column));
  if (!p) return {};
  return std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_.get(), column)));
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::optional<std::int64_t> Statement::optional_int64(int column) const {
  if (is_null(column)) return std::nullopt;
  return int64(column);
}

std::vector<std::uint8_t> Statement::blob(int column) const {
  auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt_.get(), column));
  if (!p) return {};
  return std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(stmt_.get(), column));
}

SqlResult<Connection> Connection::open(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  Connection db(raw);
  if (rc != SQLITE_OK) {
    SqlError err{rc, raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)};
    return std::unexpected(err);
  }
  sqlite3_extended_result_codes(raw, 0);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  return db;
}

SqlResult<Connection> Connection::open_wal(const std::filesystem::path& file) {
  auto db = open(file);
  if (!db) return db;
  // The mode SQLite reports back is ignored: a file system without shared memory stays in its old mode.
  // Two connections switching a new file at once would deadlock, so SQLite answers busy at once
  // instead of waiting; the switch is tried again for as long as the busy time-out would wait.
  auto switched = db->exec("PRAGMA journal_mode=WAL");
  for (int waited = 0; !switched && switched.error().code == SQLITE_BUSY && waited < kBusyTimeoutMs; waited += 5) {
    sqlite3_sleep(5);
    switched = db->exec("PRAGMA journal_mode=WAL");
  }
  if (!switched) return std::unexpected(switched.error());
  // Under WAL this cannot corrupt the file; it only risks the last commits on power loss.
  if (auto r = db->exec("PRAGMA synchronous=NORMAL"); !r) return std::unexpected(r.error());
  return db;
}

SqlResult<Statement> Connection::prepare(std::string_view sql) const {
  sqlite3_stmt* raw = nullptr;
  int rc = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  Statement stmt(raw);
  if (rc != SQLITE_OK) return std::unexpected(SqlError{rc, sqlite3_errmsg(db_.get())});
  return stmt;
}

SqlResult<void> Connection::exec(std::string_view sql) const {
  std::string text(sql);
  char* message = nullptr;
  int rc = sqlite3_exec(db_.get(), text.c_str(), nullptr, nullptr, &message);
  if (rc != SQLITE_OK) {
    SqlError err{rc, message ? message : sqlite3_errmsg(db_.get())};
    sqlite3_free(message);
    return std::unexpected(err);
  }
  return {};
}

SqlResult<Transaction> Transaction::begin(const Connection& db, TransactionKind kind) {
  const bool nested = sqlite3_get_autocommit(db.get()) == 0;
  const char* sql = nested ? "SAVEPOINT tavlin_nested"
                    : kind == TransactionKind::Immediate ? "BEGIN IMMEDIATE"
                                                         : "BEGIN";
  if (auto begun = db.exec(sql); !begun) return std::unexpected(begun.error());
  return Transaction(db, nested);
}

Transaction::~Transaction() {
  if (db_) roll_back();
}

SqlResult<void> Transaction::commit() {
  if (!db_) return std::unexpected(SqlError{SQLITE_MISUSE, "the transaction has already ended"});
  auto done = db_->exec(nested_ ? "RELEASE tavlin_nested" : "COMMIT");
  // A failed COMMIT (busy, disk full) leaves the transaction open; nothing of it may stay behind.
  if (!done) roll_back();
  db_ = nullptr;
  return done;
}

void Transaction::roll_back() {
  // Errors are ignored: SQLite may already have rolled back after a failed statement, and there is
  // nothing else to undo.
  if (nested_)
    (void)db_->exec("ROLLBACK TO tavlin_nested; RELEASE tavlin_nested");
  else if (sqlite3_get_autocommit(db_->get()) == 0)
    (void)db_->exec("ROLLBACK");
  db_ = nullptr;
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_.get()); }

}  // namespace tavlin
