// Owning SQLite connection and statement with numbered parameters and typed column reads.
// Failures are values carrying SQLite's result code and message.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tavlin {

struct SqlError {
  int code = SQLITE_ERROR;
  std::string message;
  std::string text() const;
};

template <class T>
using SqlResult = std::expected<T, SqlError>;

class Statement {
 public:
  Statement() = default;
  explicit Statement(sqlite3_stmt* stmt) : stmt_(stmt) {}

  // Binds the arguments to ?1, ?2, ... in order.
  template <class... Args>
  SqlResult<void> bind(const Args&... args) {
    int index = 0;
    SqlResult<void> result;
    ((result = result ? bind_one(++index, args) : result), ...);
    return result;
  }

  SqlResult<void> bind_one(int index, std::int64_t value);
  SqlResult<void> bind_one(int index, int value) { return bind_one(index, std::int64_t{value}); }
  SqlResult<void> bind_one(int index, unsigned value) { return bind_one(index, std::int64_t{value}); }
  SqlResult<void> bind_one(int index, double value);
  SqlResult<void> bind_one(int index, std::string_view value);
  SqlResult<void> bind_one(int index, const std::string& value) { return bind_one(index, std::string_view(value)); }
  SqlResult<void> bind_one(int index, const char* value) { return bind_one(index, std::string_view(value)); }
  SqlResult<void> bind_one(int index, std::nullopt_t);
  // Binds a blob; an empty one is still a blob, not NULL.
  SqlResult<void> bind_one(int index, std::span<const std::uint8_t> bytes);
  SqlResult<void> bind_one(int index, const std::vector<std::uint8_t>& bytes) {
    return bind_one(index, std::span<const std::uint8_t>(bytes));
  }
  template <class T>
  SqlResult<void> bind_one(int index, const std::optional<T>& value) {
    return value ? bind_one(index, *value) : bind_one(index, std::nullopt);
  }

  // true when a row is ready, false when the statement is done.
  SqlResult<bool> step();
  // Steps until done, ignoring rows.
  SqlResult<void> run();
  SqlResult<void> reset();

  bool is_null(int column) const;
  std::int64_t int64(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::optional<std::int64_t> optional_int64(int column) const;
  std::vector<std::uint8_t> blob(int column) const;

  sqlite3_stmt* get() const { return stmt_.get(); }

 private:
  SqlError error(int code) const;
  struct Finalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(sqlite3* db) : db_(db) {}

  // Opens read-write with create, URI names and no per-connection mutex; busy time-out 5000 ms.
  static SqlResult<Connection> open(const std::filesystem::path& file);
  // Opens as open() does, then sets WAL journal mode and synchronous=NORMAL.
  static SqlResult<Connection> open_wal(const std::filesystem::path& file);

  SqlResult<Statement> prepare(std::string_view sql) const;
  // Runs one or more statements without parameters.
  SqlResult<void> exec(std::string_view sql) const;

  // Prepares, binds and runs one statement; returns the number of rows it changed.
  template <class... Args>
  SqlResult<std::int64_t> execute(std::string_view sql, const Args&... args) const {
    auto stmt = prepare(sql);
    if (!stmt) return std::unexpected(stmt.error());
    if (auto b = stmt->bind(args...); !b) return std::unexpected(b.error());
    if (auto r = stmt->run(); !r) return std::unexpected(r.error());
    return changes();
  }

  // Prepares and binds a query; the caller steps through its rows.
  template <class... Args>
  SqlResult<Statement> query(std::string_view sql, const Args&... args) const {
    auto stmt = prepare(sql);
    if (!stmt) return stmt;
    if (auto b = stmt->bind(args...); !b) return std::unexpected(b.error());
    return stmt;
  }

  // First column of the first row as text, none when there is no row or it is NULL.
  template <class... Args>
  SqlResult<std::optional<std::string>> query_text(std::string_view sql, const Args&... args) const {
    auto stmt = query(sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::string>{};
    return stmt->optional_text(0);
  }

  // First column of the first row as an integer, none when there is no row or it is NULL.
  template <class... Args>
  SqlResult<std::optional<std::int64_t>> query_int64(std::string_view sql, const Args&... args) const {
    auto stmt = query(sql, args...);
    if (!stmt) return std::unexpected(stmt.error());
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<std::int64_t>{};
    return stmt->optional_int64(0);
  }

  std::int64_t changes() const;
  std::int64_t last_insert_rowid() const;
  sqlite3* get() const { return db_.get(); }
  explicit operator bool() const { return db_ != nullptr; }

 private:
  struct Close {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
  };
  std::unique_ptr<sqlite3, Close> db_;
};

// Runs BEGIN, then the body, then COMMIT; rolls back when the body fails. The body returns SqlResult<T>.
template <class Body>
auto in_transaction(const Connection& db, Body&& body) -> decltype(body()) {
  if (auto begin = db.exec("BEGIN"); !begin) return std::unexpected(begin.error());
  auto result = body();
  if (!result) {
    (void)db.exec("ROLLBACK");
    return result;
  }
  if (auto commit = db.exec("COMMIT"); !commit) {
    (void)db.exec("ROLLBACK");
    return std::unexpected(commit.error());
  }
  return result;
}

}  // namespace tavlin
